#pragma once
// nginx as the reference web server, and the load generators run against it
// (wrk, h2load): in the foreground from a folder of its own, with a
// configuration written there, stopped gracefully (SIGQUIT) and reaped when
// the object goes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace kestrava::bench {

// Raises the descriptor limit to wanted, or as far as the hard limit allows.
void raiseDescriptorLimit(rlim_t wanted);

// Starts a program with both its output streams in a file and its descriptor
// limit raised toward descriptors (0: left as ours); -1 when it could not.
pid_t spawnLogged(const std::vector<std::string>& arguments, const std::filesystem::path& output, rlim_t descriptors);

std::string fileText(const std::filesystem::path& path);

class NginxServer {
public:
    // Writes the configuration to folder/nginx.conf and starts /usr/sbin/nginx
    // on it (output in folder/nginx.out). Whether it listens is for the
    // caller to see.
    NginxServer(const std::filesystem::path& folder, const std::string& configuration, rlim_t descriptors = 0);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A minimal keep-alive responder for load generators on 127.0.0.1:port.
struct NginxResponder {
    int workers = 1;
    int descriptors = 20'000;  // per worker
    int workerConnections = 20'000;
    int backlog = 4096;
    std::string body = "ok";
};
std::string responderConfiguration(const std::filesystem::path& folder, std::uint16_t port,
                                   const NginxResponder& responder);

// What wrk's report says: its request rate (0 when absent) and its
// "Socket errors: ..." line from that text on (empty when it had none).
struct WrkReport {
    double requestsPerSecond = 0;
    std::string socketErrors;
};
WrkReport parseWrk(const std::string& text);

}  // namespace kestrava::bench
