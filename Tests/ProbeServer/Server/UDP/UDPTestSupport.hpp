#pragma once
// What the UDP tests share: a client UDP socket, the datagrams of the probe's
// UDP protocol, a paced client sender, and network namespaces that the tests
// create and remove (root only; the tests skip otherwise).
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Engine/Sockets/UDPEndpoint.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/ServerServices.hpp"
#include "ProbeServer/Server/UDP/UDPDownloadSender.hpp"
#include "ProbeServer/Server/UDP/UDPServices.hpp"

namespace kestrava::testing {

using Datagram = std::vector<std::uint8_t>;

struct Received {
    Datagram bytes;
    sockaddr_in from{};
    std::chrono::steady_clock::time_point at;
    IPv4Address source() const { return IPv4Address(from.sin_addr); }
};

// A client's UDP socket bound to an address of this host (port chosen by the system).
class UDPClient {
public:
    explicit UDPClient(IPv4Address bindTo = IPv4Address(127, 0, 0, 1), int receiveBuffer = 4 * 1024 * 1024) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const sockaddr_in local = bindTo.socketAddress(0);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind " + bindTo.description());
    }
    ~UDPClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    UDPClient(const UDPClient&) = delete;
    UDPClient& operator=(const UDPClient&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

    void enableBroadcast(const std::string& device) {
        const int on = 1;
        (void)::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (::setsockopt(fd_, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), static_cast<socklen_t>(device.size())) != 0)
            throw std::runtime_error("SO_BINDTODEVICE " + device);
    }

    bool sendTo(const Datagram& bytes, IPv4Address address, std::uint16_t port) const {
        const sockaddr_in to = address.socketAddress(port);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }

    std::optional<Received> receive(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        Received out;
        out.bytes.resize(65'536);
        socklen_t length = sizeof out.from;
        const ssize_t n =
            ::recvfrom(fd_, out.bytes.data(), out.bytes.size(), 0, reinterpret_cast<sockaddr*>(&out.from), &length);
        if (n < 0) return std::nullopt;
        out.bytes.resize(static_cast<std::size_t>(n));
        out.at = std::chrono::steady_clock::now();
        return out;
    }

    // Everything that arrives until the socket is quiet for `quiet`.
    std::vector<Received> drain(std::chrono::milliseconds quiet) const {
        std::vector<Received> all;
        while (auto one = receive(quiet)) all.push_back(std::move(*one));
        return all;
    }

private:
    int fd_ = -1;
};

inline Datagram bytesOf(const std::string& text) { return Datagram(text.begin(), text.end()); }

inline Datagram registration(const SessionToken& token) {
    Datagram out = bytesOf("KVQR");
    const auto wire = token.bytes();
    out.insert(out.end(), wire.begin(), wire.end());
    return out;
}

// Sends an upload's test packets from the client's socket at the test's rate,
// with the probe's own sender (it writes the same KVQU packets).
inline UDPDownloadSender::Outcome sendUpload(const UDPClient& client, IPv4Address server, std::uint16_t port,
                                             const SessionToken& token, const UDPParams& params) {
    UDPEndpoint endpoint(client.fd());
    UDPDownloadSender::Job job;
    job.endpoint = &endpoint;
    job.to = server.socketAddress(port);
    job.token = token;
    job.params = params;
    job.stop = std::make_shared<StopFlag>();
    return UDPDownloadSender::send(job);
}

// The server's configuration with the UDP services alone, so that these
// tests see only what the UDP side does.
inline ProbeServer::Configuration udpOnly(ProbeServer::Configuration configuration) {
    configuration.services = ServerServices{};
    UDPServices::install(configuration.services);
    return configuration;
}

// ---- network namespaces ----

namespace netns {

// Runs a program without a shell; its exit status, -1 when it could not run.
inline int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void must(const std::vector<std::string>& args) {
    if (run(args) != 0) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        throw std::runtime_error("command failed: " + line);
    }
}

// Empty when namespaces and nftables can be used here, else why not.
inline std::string unavailableReason() {
    if (::geteuid() != 0) return "needs root to create network namespaces";
    if (run({"ip", "-V"}) != 0) return "the ip tool (iproute2) is missing";
    if (run({"nft", "--version"}) != 0) return "nftables (nft) is missing";
    return {};
}

// The calling thread works in the namespace until destruction. Sockets and
// threads created meanwhile stay in it.
class Inside {
public:
    explicit Inside(const std::string& name) {
        previous_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (previous_ < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
            if (target >= 0) ::close(target);
            if (previous_ >= 0) ::close(previous_);
            throw std::runtime_error("cannot enter namespace " + name);
        }
        ::close(target);
    }
    ~Inside() {
        ::setns(previous_, CLONE_NEWNET);
        ::close(previous_);
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    int previous_ = -1;
};

// Namespaces named after this process, removed (with their veths and
// nftables tables) at destruction, also when the test fails.
class Namespaces {
public:
    Namespaces() = default;
    ~Namespaces() {
        for (auto it = names_.rbegin(); it != names_.rend(); ++it) run({"ip", "netns", "delete", *it});
    }
    Namespaces(const Namespaces&) = delete;
    Namespaces& operator=(const Namespaces&) = delete;

    // A new namespace with loopback up.
    std::string add(const std::string& role) {
        static std::atomic<int> counter{0};
        const std::string name = "kvu" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + role;
        must({"ip", "netns", "add", name});
        names_.push_back(name);
        must({"ip", "-n", name, "link", "set", "lo", "up"});
        return name;
    }

    // A veth pair between two namespaces, each end with its address (CIDR) and up.
    static void link(const std::string& nsA, const std::string& ifA, const std::string& cidrA, const std::string& nsB,
                     const std::string& ifB, const std::string& cidrB) {
        must({"ip", "-n", nsA, "link", "add", ifA, "type", "veth", "peer", "name", ifB, "netns", nsB});
        must({"ip", "-n", nsA, "addr", "add", cidrA, "dev", ifA});
        must({"ip", "-n", nsB, "addr", "add", cidrB, "dev", ifB});
        must({"ip", "-n", nsA, "link", "set", ifA, "up"});
        must({"ip", "-n", nsB, "link", "set", ifB, "up"});
    }

    // Loads an nftables rule set into the namespace.
    static void nft(const std::string& ns, const std::string& rules, const std::string& file) {
        {
            std::ofstream out(file);
            out << rules;
        }
        must({"ip", "netns", "exec", ns, "nft", "-f", file});
    }

private:
    std::vector<std::string> names_;
};

}  // namespace netns

}  // namespace kestrava::testing
