#include "IperfServerProcess.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrava::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The running server, for the signal handlers.
std::atomic<pid_t> runningServer{-1};

extern "C" void killServerAndDie(int signal) {
    const pid_t pid = runningServer.exchange(-1);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A port nobody listens on right now. Another program may take it before
// iperf3 binds it; the caller then tries again with another.
std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw IperfServerProcess::Failure(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok) throw IperfServerProcess::Failure(std::string("no free loopback port: ") + std::strerror(errno));
    return ntohs(address.sin_port);
}

}  // namespace

void IperfServerProcess::installSignalCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = killServerAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    });
}

std::string IperfServerProcess::resolve(const std::string& program) {
    auto executable = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return executable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (executable(candidate)) return candidate;
    }
    return {};
}

IperfServerProcess::IperfServerProcess(const std::string& program) {
    const std::string path = resolve(program);
    if (path.empty()) throw Failure("iperf3 not found (" + program + "); install the iperf3 package");
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch(path, freeLoopbackPort())) return;
    }
    throw Failure("iperf3 server did not start listening on 127.0.0.1");
}

IperfServerProcess::~IperfServerProcess() { finish(0); }

bool IperfServerProcess::launch(const std::string& path, std::uint16_t port) {
    // Everything the child needs is built before the fork: after it, only
    // async-signal-safe calls until exec.
    const std::string portText = std::to_string(port);
    std::vector<std::string> arguments{path, "-s", "-1", "-B", "127.0.0.1", "-p", portText};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) throw Failure(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaults, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = pid;
    port_ = port;
    runningServer = pid;

    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (listening()) return true;
        if (exited()) return false;  // most likely the port was taken meanwhile
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    finish(0);
    return false;
}

// Looks for the listening socket in /proc/net/tcp rather than connecting: a
// probe connection would use up the server's one test.
bool IperfServerProcess::listening() const {
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port_));
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") return true;
    }
    return false;
}

bool IperfServerProcess::exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        pid_t reaped = pid_;
        runningServer.compare_exchange_strong(reaped, -1);
        pid_ = -1;
        return true;
    }
    return false;
}

void IperfServerProcess::finish(int waitMilliseconds) {
    if (pid_ <= 0) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (!exited() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && !exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid_ > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid_t reaped = pid;
        runningServer.compare_exchange_strong(reaped, -1);
        pid_ = -1;
    }
}

}  // namespace kestrava::bench
