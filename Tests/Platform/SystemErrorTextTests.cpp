#include "Platform/AtomicFile.hpp"
#include "Platform/SystemErrorText.hpp"
#include "Support/SmallDisk.hpp"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace kestrava;

TEST(SystemErrorText, TheErrorsAUserCanActOnReadInPortuguese) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {EMFILE, "o processo esgotou seus descritores de arquivo"},
        {ENFILE, "o sistema esgotou seus descritores de arquivo"},
        {ENOSPC, "não há espaço livre no disco"},
        {EACCES, "permissão negada"},
        {EPERM, "operação não permitida"},
        {EADDRINUSE, "o endereço já está em uso"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemErrorText(c.code), c.text) << c.code;
        EXPECT_EQ(std::error_code(c.code, systemErrorCategory()).message(), c.text) << c.code;
    }
    // The rest keep the system's own text.
    EXPECT_EQ(systemErrorText(ECONNRESET), std::strerror(ECONNRESET));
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
