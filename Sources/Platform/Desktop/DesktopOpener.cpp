#include "Platform/Desktop/DesktopOpener.hpp"

#include "Platform/Process/ProcessRunner.hpp"
#include "Platform/UniqueFd.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrava {

namespace {

std::optional<std::string> resolve(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return ProcessRunner::isExecutableFile(program) ? std::optional(program) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        std::string candidate = folder;
        candidate += '/';
        candidate += program;
        if (ProcessRunner::isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

long long nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// What the middle process reports besides an exit status.
constexpr int neverStarted = -1;
constexpr int hung = -2;

void writeInt(int fd, int value) {
    ssize_t ignored = ::write(fd, &value, sizeof value);
    (void)ignored;
}

}  // namespace

DesktopOpener::Result DesktopOpener::run(const std::vector<std::string>& command, std::chrono::milliseconds wait) {
    if (command.empty()) return {};
    for (const auto& argument : command)
        if (argument.find('\0') != std::string::npos) return {};
    const auto program = resolve(command.front());
    if (!program) return {};
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const long long waitMs = wait.count();

    // Made before fork: after it only async-signal-safe calls, and no
    // destructor runs in a child (every close there is explicit).
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {};
    UniqueFd reportRead(report[0]), reportWrite(report[1]);
    int launch[2];
    if (::pipe2(launch, O_CLOEXEC) != 0) return {};
    UniqueFd launchRead(launch[0]), launchWrite(launch[1]);
    const pid_t middle = ::fork();
    if (middle < 0) return {};
    if (middle == 0) {
        // The middle process starts the opener, waits a bounded time for it
        // and tells how it went. An opener still running then is left to init:
        // some run the viewer in the foreground, and killing it would close
        // what the user asked to see.
        reportRead.reset();
        const pid_t opener = ::fork();
        if (opener < 0) ::_exit(1);
        if (opener == 0) {
            launchRead.reset();
            ProcessRunner::execInNewSession(program->c_str(), argv.data(), environ, launchWrite.get());
        }
        launchWrite.reset();
        int error = 0;
        ssize_t n;
        do {
            n = ::read(launchRead.get(), &error, sizeof error);
        } while (n < 0 && errno == EINTR);
        launchRead.reset();
        if (n > 0) {
            int status = 0;
            while (::waitpid(opener, &status, 0) < 0 && errno == EINTR) {}
            writeInt(reportWrite.get(), neverStarted);
            ::_exit(0);
        }
        const long long end = nowMs() + waitMs;
        for (;;) {
            int status = 0;
            if (::waitpid(opener, &status, WNOHANG) == opener) {
                writeInt(reportWrite.get(), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
                ::_exit(0);
            }
            if (nowMs() >= end) break;
            ::poll(nullptr, 0, 20);
        }
        writeInt(reportWrite.get(), hung);
        ::_exit(0);
    }
    reportWrite.reset();
    launchRead.reset();
    launchWrite.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    int code = -1;
    ssize_t n;
    do {
        n = ::read(reportRead.get(), &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof code) || code == neverStarted) return {};
    if (code == hung) return {Outcome::opened, 0, true};
    if (code == 0) return {Outcome::opened, 0};
    return {Outcome::failed, code};
}

}  // namespace kestrava
