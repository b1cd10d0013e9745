#pragma once
// An iperf3 server in the background for one test ("-s -1"), bound to
// 127.0.0.1. It never outlives us: the destructor kills and reaps it, a
// SIGINT/SIGTERM/SIGHUP of the benchmark kills it before we die, and the
// kernel kills it should we die any other way (parent-death signal).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace kestrava::bench {

class IperfServerProcess {
public:
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Starts `program -s -1 -B 127.0.0.1 -p <free port>` and returns once it
    // listens. Call it from the main thread: the parent-death signal follows
    // the thread that started the child.
    explicit IperfServerProcess(const std::string& program);
    ~IperfServerProcess();
    IperfServerProcess(const IperfServerProcess&) = delete;
    IperfServerProcess& operator=(const IperfServerProcess&) = delete;

    std::uint16_t port() const noexcept { return port_; }

    // Waits at most the given time for the server to end by itself (it does
    // after its one test), then kills it. Idempotent.
    void finish(int waitMilliseconds);

    // Installs the signal handlers that kill a running server; once per process.
    static void installSignalCleanup();

    // The program's full path: as given when it holds a slash, else the first
    // executable of that name along PATH. Empty when there is none.
    static std::string resolve(const std::string& program);

private:
    bool launch(const std::string& path, std::uint16_t port);
    bool listening() const;
    bool exited();

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace kestrava::bench
