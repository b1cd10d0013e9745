#pragma once
// An iperf2 or iperf3 server in the background on 127.0.0.1 for one
// measure. It never outlives us: the destructor kills and reaps it, the
// kernel kills it should we die first (parent-death signal), and with
// installSignalCleanup() a SIGINT/SIGTERM/SIGHUP kills it before we die.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrava::bench {

// A port nobody listens on right now on 127.0.0.1. Another program may take
// it before ours binds it: callers retry with another.
std::uint16_t freeLoopbackPort();

class ReferenceServer {
public:
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Runs the program with arguments followed by "-p <free port>" and
    // returns once that port listens. Call it from the main thread.
    ReferenceServer(const std::string& program, const std::vector<std::string>& arguments);
    ~ReferenceServer();
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    std::uint16_t port() const noexcept { return port_; }

    // Waits at most that long for the server to end by itself (a "-1" server
    // does after its one test), then kills it. Idempotent.
    void finish(int waitMilliseconds);

    // Signal handlers that kill the newest running server; once per process.
    static void installSignalCleanup();

    // The first executable of that name along PATH, or the path as given; empty when none.
    static std::string resolve(const std::string& program);

private:
    bool launch(const std::string& path, const std::vector<std::string>& arguments, std::uint16_t port);
    bool listening() const;
    bool exited();

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace kestrava::bench
