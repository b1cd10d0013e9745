#pragma once
// A probe edition that takes updates, on loopback: it answers "hello" and
// "info" with its version and platform, takes an offered build in chunks,
// checks its length and SHA-256, confirms, and "restarts" on the same port
// with the offered version (or, when told so, never comes back).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Base/SHA256.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"
#include "SpeedTest/Probe/Control/FakeProbe.hpp"

namespace kestrava::testing {

inline std::vector<std::uint8_t> decodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int v = value(c);
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

class FakeEdition {
public:
    struct Options {
        std::string version = "1.0.0";
        std::string platform = "linux-x64";
        std::int64_t chunkBytes = 1'024;
        bool comesBack = true;
        bool refuseOffer = false;            // answers the offer with an "error"
        bool chatterInsteadOfReady = false;  // "progress" messages, never "updateReady"
        std::chrono::milliseconds restartPause{300};
    };

    struct Chunk {
        std::int64_t offset = 0;
        std::size_t bytes = 0;
        std::size_t frameBytes = 0;
    };

    explicit FakeEdition(Options options) : options_(std::move(options)), version_(options_.version) {
        listen(0);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeEdition() {
        stop_ = true;
        thread_.join();
    }

    std::uint16_t port() const { return port_; }
    std::string version() {
        std::lock_guard lock(mutex_);
        return version_;
    }
    int offers() const { return offers_; }
    int connections() const { return connections_; }
    bool verified() const { return verified_; }
    bool restarted() const { return restarted_; }
    std::vector<Chunk> chunks() {
        std::lock_guard lock(mutex_);
        return chunks_;
    }
    std::vector<std::uint8_t> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void listen(std::uint16_t port) {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int one = 1;
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = IPv4Address(127, 0, 0, 1).socketAddress(port);
        (void)::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        (void)::listen(listener_.get(), 8);
        socklen_t len = sizeof a;
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }

    void run() {
        while (!stop_) {
            if (!listener_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd p{listener_.get(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!fd) continue;
            ++connections_;
            ScriptedConnection c(std::move(fd));
            if (!c.readExactly(9, std::chrono::milliseconds(5000))) continue;
            serve(c);
        }
    }

    nlohmann::json agent() {
        return {{"name", "Edição de teste"},
                {"version", version()},
                {"platform", options_.platform},
                {"features", {"update"}}};
    }

    void serve(ScriptedConnection& c) {
        while (!stop_) {
            const auto m = c.read(std::chrono::milliseconds(3000));
            if (!m) return;
            const std::string type = m->value("type", "");
            if (type == "hello") {
                c.send({{"type", "welcome"}, {"session", "00112233445566778899aabbccddeeff"}, {"agent", agent()}});
            } else if (type == "info") {
                c.send({{"type", "info"}, {"busy", false}, {"agent", agent()}});
                return;
            } else if (type == "update") {
                ++offers_;
                if (options_.refuseOffer) {
                    c.send({{"type", "error"}, {"code", "update"}, {"message", "sem espaço"}});
                    c.closedByClient(std::chrono::milliseconds(3000));
                    return;
                }
                if (options_.chatterInsteadOfReady) {
                    for (int i = 0; i < 100 && !c.closedByClient(std::chrono::milliseconds(100)); ++i)
                        c.send({{"type", "progress"}, {"t", i}});
                    return;
                }
                take(c, *m);
                return;
            }
        }
    }

    void take(ScriptedConnection& c, const nlohmann::json& offer) {
        const auto size = offer["size"].get<std::int64_t>();
        const std::string sha = offer["sha256"].get<std::string>();
        const std::string offered = offer["version"].get<std::string>();
        c.send({{"type", "updateReady"}, {"chunkBytes", options_.chunkBytes}});
        std::vector<std::uint8_t> build;
        while (static_cast<std::int64_t>(build.size()) < size) {
            const auto chunk = c.read(std::chrono::milliseconds(5000));
            if (!chunk || (*chunk)["type"] != "updateChunk") return;
            const auto bytes = decodeBase64((*chunk)["data"].get<std::string>());
            {
                std::lock_guard lock(mutex_);
                chunks_.push_back({(*chunk)["offset"].get<std::int64_t>(), bytes.size(), chunk->dump().size()});
            }
            if ((*chunk)["offset"].get<std::int64_t>() != static_cast<std::int64_t>(build.size())) return;
            build.insert(build.end(), bytes.begin(), bytes.end());
        }
        {
            std::lock_guard lock(mutex_);
            received_ = build;
        }
        if (static_cast<std::int64_t>(build.size()) != size || SHA256::hex(SHA256::of(build)) != sha) {
            c.send({{"type", "error"}, {"code", "update"}, {"message", "SHA-256 não confere"}});
            return;
        }
        verified_ = true;
        c.send({{"type", "updateDone"}, {"version", offered}});
        (void)c.closedByClient(std::chrono::milliseconds(2000));
        c.close();
        // The restart: the port goes quiet, then the new build answers on it.
        const std::uint16_t port = port_;
        listener_.reset();
        if (!options_.comesBack) return;
        std::this_thread::sleep_for(options_.restartPause);
        {
            std::lock_guard lock(mutex_);
            version_ = offered;
        }
        listen(port);
        restarted_ = true;
    }

    Options options_;
    std::mutex mutex_;
    std::string version_;
    std::vector<Chunk> chunks_;
    std::vector<std::uint8_t> received_;
    UniqueFd listener_;
    std::atomic<std::uint16_t> port_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> offers_{0}, connections_{0};
    std::atomic<bool> verified_{false}, restarted_{false};
    std::thread thread_;
};

// A build of n bytes and the catalogue entry that describes it.
inline std::vector<std::uint8_t> buildOf(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + 7) & 0xff);
    return b;
}

}  // namespace kestrava::testing
