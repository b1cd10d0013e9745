#include "Platform/AtomicFile.hpp"
#include "Platform/SystemErrorText.hpp"
#include "Support/SmallDisk.hpp"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace kestrava;

TEST(SystemErrorText, TheCommonErrorsReadInPortuguese) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {EMFILE, "o processo esgotou seus descritores de arquivo"},
        {ENFILE, "o sistema esgotou seus descritores de arquivo"},
        {ENOMEM, "memória insuficiente"},
        {ENOBUFS, "memória insuficiente"},
        {EACCES, "permissão negada"},
        {EPERM, "operação não permitida"},
        {ENOSPC, "não há espaço livre no disco"},
        {EDQUOT, "a cota de disco acabou"},
        {EROFS, "o disco é somente leitura"},
        {ENOENT, "o arquivo ou a pasta não existe"},
        {ENOTDIR, "um item do caminho não é uma pasta"},
        {EISDIR, "o caminho é uma pasta"},
        {EEXIST, "o arquivo já existe"},
        {ENAMETOOLONG, "o nome do arquivo é longo demais"},
        {EIO, "erro de leitura ou gravação no disco"},
        {EADDRINUSE, "o endereço já está em uso"},
        {EADDRNOTAVAIL, "o endereço não pertence a este computador"},
        {ECONNREFUSED, "conexão recusada"},
        {ECONNRESET, "conexão reiniciada pelo outro lado"},
        {ECONNABORTED, "conexão interrompida"},
        {EPIPE, "a conexão foi fechada pelo outro lado"},
        {ENOTCONN, "sem conexão"},
        {ETIMEDOUT, "tempo esgotado"},
        {ENETDOWN, "rede fora do ar"},
        {ENETUNREACH, "rede inalcançável"},
        {EHOSTDOWN, "host fora do ar"},
        {EHOSTUNREACH, "host inalcançável"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemErrorText(c.code), c.text) << c.code;
        // A known code needs no number after it.
        EXPECT_EQ(systemErrorDetail(c.code), c.text) << c.code;
        EXPECT_EQ(std::error_code(c.code, systemErrorCategory()).message(), c.text) << c.code;
    }
    // The rest keep the system's own text; the detail adds the number to look it up by.
    EXPECT_EQ(systemErrorText(EBADF), std::strerror(EBADF));
    EXPECT_EQ(systemErrorDetail(EBADF), std::string(std::strerror(EBADF)) + " (9)");
    EXPECT_EQ(systemErrorDetail(ENOTSOCK),
              std::string(std::strerror(ENOTSOCK)) + " (" + std::to_string(ENOTSOCK) + ")");
    EXPECT_EQ(systemErrorDetail(99999), std::string(std::strerror(99999)) + " (99999)");
    // Codes of the category still compare with the standard conditions.
    EXPECT_EQ(std::error_code(ENOSPC, systemErrorCategory()), std::errc::no_space_on_device);
}

TEST(SystemErrorText, AFileWrittenToAFullDiskSaysSoInPortuguese) {
    const std::string skipped = kestrava::testing::SmallDisk::run(64 * 1024, [](const std::filesystem::path& disk) {
        kestrava::testing::SmallDisk::fill(disk);
        try {
            AtomicFile::write(disk / "history.json", std::string(32 * 1024, 'x'));
            ADD_FAILURE() << "written to a full disk";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::no_space_on_device);
            EXPECT_NE(std::string(error.what()).find(": não há espaço livre no disco"), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(disk / "history.json"));
        kestrava::testing::SmallDisk::free(disk);
        AtomicFile::write(disk / "history.json", std::string(32 * 1024, 'x'));
        EXPECT_EQ(AtomicFile::read(disk / "history.json")->size(), 32u * 1024);
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}
