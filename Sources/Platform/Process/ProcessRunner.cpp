#include "Platform/Process/ProcessRunner.hpp"

#include "Platform/UniqueFd.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrava {

namespace {

using Clock = std::chrono::steady_clock;

// Our environment with the overrides put in place; the strings live as long
// as the object.
class Environment {
public:
    explicit Environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
        for (char** entry = environ; entry && *entry; ++entry) {
            std::string_view text(*entry);
            auto equals = text.find('=');
            std::string_view name = text.substr(0, equals);
            bool replaced =
                std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) { return o.first == name; });
            if (!replaced) strings_.emplace_back(text);
        }
        for (const auto& [name, value] : overrides) strings_.emplace_back(name).append("=").append(value);
        for (auto& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char** data() noexcept { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

std::vector<char*> argumentPointers(const std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (const auto& a : arguments) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

bool hasNul(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& a) { return a.find('\0') != std::string::npos; });
}

// The program's path as execve wants it: as given when it holds a slash,
// otherwise the first executable of that name along PATH.
std::optional<std::string> resolveProgram(const std::string& program) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (ProcessRunner::isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

// Appends what a pipe has now; false once it has reached its end.
bool drain(int fd, std::string& into, std::size_t limit, bool* truncated) {
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            std::size_t room = into.size() < limit ? limit - into.size() : 0;
            std::size_t take = std::min<std::size_t>(room, static_cast<std::size_t>(n));
            into.append(buffer, take);
            if (take < static_cast<std::size_t>(n) && truncated) *truncated = true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        return false;
    }
}

int openPidFD(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    return -1;
}

void recordStatus(ProcessResult& result, int status) {
    if (WIFEXITED(status)) {
        result.outcome = ProcessResult::Outcome::exited;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.outcome = ProcessResult::Outcome::signaled;
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

bool ProcessRunner::isExecutableFile(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

ProcessResult ProcessRunner::run(const std::vector<std::string>& arguments, const Options& options) {
    ProcessResult result;
    if (arguments.empty() || arguments.front().empty() || hasNul(arguments)) {
        result.launchError = EINVAL;
        return result;
    }
    const auto start = Clock::now();
    const auto deadline = start + std::max(options.deadline, std::chrono::milliseconds{0});

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        result.launchError = errno;
        return result;
    }
    UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        result.launchError = errno;
        return result;
    }
    UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);
    // The child's ends must block like ordinary standard streams.
    ::fcntl(outWrite.get(), F_SETFL, 0);
    ::fcntl(errWrite.get(), F_SETFL, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Its own process group, so that the deadline also reaches what it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    Environment environment(options.environment);
    auto argv = argumentPointers(arguments);
    pid_t pid = -1;
    const bool search = arguments.front().find('/') == std::string::npos;
    int spawned = search ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment.data())
                         : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    outWrite.reset();
    errWrite.reset();
    if (spawned != 0) {
        result.launchError = spawned;
        return result;
    }

    UniqueFd pidFD(openPidFD(pid));
    bool outOpen = true, errOpen = true, reaped = false;
    int status = 0;
    for (;;) {
        if (!reaped) {
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) reaped = true;
        }
        if (reaped && !outOpen && !errOpen) break;
        auto now = Clock::now();
        if (now >= deadline) break;
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds{1};
        pollfd fds[3];
        nfds_t count = 0;
        if (outOpen) fds[count++] = {outRead.get(), POLLIN, 0};
        if (errOpen) fds[count++] = {errRead.get(), POLLIN, 0};
        bool watchingExit = !reaped && pidFD.get() >= 0;
        if (watchingExit) fds[count++] = {pidFD.get(), POLLIN, 0};
        // Without a process descriptor the exit is looked for every 10 ms.
        long wait = remaining.count();
        if (!reaped && !watchingExit) wait = std::min(wait, 10L);
        int ready = ::poll(fds, count, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR) break;
        if (outOpen) outOpen = drain(outRead.get(), result.output, options.maxOutputBytes, &result.outputTruncated);
        if (errOpen) errOpen = drain(errRead.get(), result.errorOutput, options.maxErrorBytes, nullptr);
    }

    if (!reaped) {
        // Past the deadline: the tool and its group go, then it is reaped.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        result.outcome = ProcessResult::Outcome::timedOut;
    } else {
        recordStatus(result, status);
        // The tool ended but something it started still holds a pipe open past
        // the deadline: the group still exists, so its id is still ours to use.
        if (outOpen || errOpen) ::kill(-pid, SIGKILL);
    }
    if (outOpen) drain(outRead.get(), result.output, options.maxOutputBytes, &result.outputTruncated);
    if (errOpen) drain(errRead.get(), result.errorOutput, options.maxErrorBytes, nullptr);
    return result;
}

void ProcessRunner::execInNewSession(const char* path, char* const argv[], char* const envp[], int errorFd) noexcept {
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    UniqueFd null(::open("/dev/null", O_RDWR));
    if (null) {
        ::dup2(null.get(), 0);
        ::dup2(null.get(), 1);
        ::dup2(null.get(), 2);
        if (null.get() > 2)
            null.reset();
        else
            null.release();  // it is one of the standard descriptors now
    }
    ::execve(path, argv, envp);
    int error = errno;
    ssize_t ignored = ::write(errorFd, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

bool ProcessRunner::spawnDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty() || hasNul(arguments)) return false;
    auto program = resolveProgram(arguments.front());
    if (!program || !isExecutableFile(*program)) return false;
    // Everything the children need is made before fork: after it only
    // async-signal-safe calls are made.
    Environment environment({});
    auto argv = argumentPointers(arguments);
    const char* path = program->c_str();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    UniqueFd reportRead(report[0]), reportWrite(report[1]);

    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The middle process only forks the program and leaves: the program
        // is then nobody's child but init's and is reaped there. No destructor
        // runs past here: every close is explicit.
        reportRead.reset();
        pid_t grandchild = ::fork();
        if (grandchild == 0) execInNewSession(path, argv.data(), environment.data(), reportWrite.get());
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    reportWrite.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int error = 0;
    ssize_t n;
    do {
        n = ::read(reportRead.get(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    reportRead.reset();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace kestrava
