#include "Platform/AtomicFile.hpp"

#include "Platform/SystemErrorText.hpp"
#include "Platform/UniqueFd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace kestrava {

namespace {

// The user may read these (a history that cannot be saved): Portuguese words, the helper's error texts.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, systemErrorCategory(), what); }

void syncFolder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

}  // namespace

void AtomicFile::write(const std::filesystem::path& path, std::string_view bytes) {
    const auto folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw std::system_error(ec.value(), systemErrorCategory(), "criando " + folder.string());
    }
    std::random_device rd;
    const auto temp = path.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(rd());
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) fail("criando " + temp);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            fd.reset();
            ::unlink(temp.c_str());
            errno = saved;
            fail("gravando " + temp);
        }
        done += static_cast<std::size_t>(n);
    }
    int closed = ::fsync(fd.get()) != 0 ? errno : fd.close();
    if (closed != 0) {
        int saved = closed;
        ::unlink(temp.c_str());
        errno = saved;
        fail("gravando " + temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        fail("renomeando " + temp);
    }
    syncFolder(folder);
}

std::optional<std::string> AtomicFile::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

std::optional<std::filesystem::path> AtomicFile::setAside(const std::filesystem::path& path) {
    auto bytes = read(path);
    if (!bytes) return std::nullopt;
    std::filesystem::path target = path.string() + ".bad";
    for (int i = 1; std::filesystem::exists(target); ++i) {
        // The same bad file read again must not pile up copies of it.
        if (read(target) == bytes) return target;
        target = path.string() + ".bad." + std::to_string(i);
    }
    try {
        write(target, *bytes);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return target;
}

}  // namespace kestrava
