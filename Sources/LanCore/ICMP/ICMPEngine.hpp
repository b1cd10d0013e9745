#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/ICMP/ICMPOutcome.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/UptimeClock.hpp"

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrava {

// ICMP echo without privilege, over the kernel's ICMP datagram socket
// (SOCK_DGRAM, IPPROTO_ICMP). Any number of pings may wait at once; each ends
// exactly once as a reply, time exceeded, unreachable, failure or time-out.
//
// Linux allows the socket only to the groups in net.ipv4.ping_group_range;
// otherwise the engine falls back to a raw ICMP socket (CAP_NET_RAW), and
// creation throws SocketError "socket ICMP" (EACCES) when that is refused
// too. The kernel uses the datagram socket's local port as the echo
// identifier and reports router errors through its error queue, which the
// engine reads; a raw socket gets a random identifier and the errors as
// packets.
//
// One thread ("kestrava.icmp") waits on the socket and on the deadlines;
// pings are sent from the caller's thread under the engine's lock.
class ICMPEngine {
public:
    // What a received datagram answers.
    struct ParsedPacket {
        enum class Kind { echoReply, timeExceeded, unreachable };
        Kind kind = Kind::echoReply;
        std::uint8_t code = 0;  // ICMP code, for unreachable
        std::uint16_t sequence = 0;
        std::uint8_t ttl = 0;  // of the surrounding IP header; 0 without one
        bool operator==(const ParsedPacket&) const = default;
    };

    static constexpr std::size_t receiveBufferSize = 2048;
    static constexpr int defaultTTL = 64;

    // Throws SocketError: "socket ICMP" when the socket is refused,
    // "IP_BOUND_IF" when the interface binding fails.
    explicit ICMPEngine(std::optional<std::uint32_t> interfaceIndex = std::nullopt);
    ~ICMPEngine();
    ICMPEngine(const ICMPEngine&) = delete;
    ICMPEngine& operator=(const ICMPEngine&) = delete;

    std::optional<std::uint32_t> interfaceIndex() const noexcept { return interfaceIndex_; }
    // The echo identifier the kernel uses for this engine's socket (never 0).
    std::uint16_t identifier() const noexcept { return identifier_; }
    // The ping sockets were refused and a raw ICMP socket is in use.
    bool isRaw() const noexcept { return raw_; }

    // Sends one echo request and waits for its outcome; never throws.
    // payloadSize counts the bytes after the 8-byte ICMP header (at least 8).
    // A stop request ends the wait at once with timeout (the request has been
    // sent by then; a late answer is dropped).
    ICMPOutcome ping(IPv4Address target, double timeoutSeconds, std::optional<std::uint8_t> ttl = std::nullopt,
                     int payloadSize = 56, std::stop_token stop = {});

    // Ends every waiting ping with timeout and releases the socket; later
    // pings fail at once. Idempotent; waits until done.
    void close();

    static std::vector<std::uint8_t> makeEchoRequest(std::uint16_t identifier, std::uint16_t sequence, int payloadSize);
    // A datagram as read from an ICMP socket, with or without a leading IPv4
    // header; nullopt unless it answers a request of that identifier.
    static std::optional<ParsedPacket> parse(std::span<const std::uint8_t> packet, std::uint16_t identifier);
    // An entry of the socket's error queue: the ICMP type and code the kernel
    // reported and the quoted request it carries; nullopt unless it is a time
    // exceeded or unreachable report for an echo request of that identifier.
    static std::optional<ParsedPacket> parseQueuedError(std::uint8_t icmpType, std::uint8_t icmpCode,
                                                        std::span<const std::uint8_t> quoted, std::uint16_t identifier);

private:
    struct Pending {
        std::uint64_t token;
        IPv4Address target;
        UptimeInstant sentAt;
        UptimeInstant deadline;
        std::promise<ICMPOutcome> promise;
    };

    void run(std::stop_token stop);
    void drain();
    void drainErrors(std::uint8_t* buffer);
    void expire(UptimeInstant now);
    // Ends one request; the caller holding the removed entry resumes it.
    void finish(std::uint16_t sequence, std::uint64_t token, ICMPOutcome outcome);
    void finishLocked(std::unordered_map<std::uint16_t, Pending>::iterator it, ICMPOutcome outcome);
    void wake() noexcept;

    UniqueFd fd_;
    UniqueFd wakeFd_;
    std::optional<std::uint32_t> interfaceIndex_;
    std::uint16_t identifier_ = 0;
    bool raw_ = false;

    std::mutex mutex_;  // guards everything below and the socket's sends
    std::uint16_t sequence_ = 0;
    std::uint64_t nextToken_ = 1;
    int currentTTL_ = defaultTTL;
    bool isClosed_ = false;
    std::unordered_map<std::uint16_t, Pending> pending_;
    std::set<std::pair<UptimeInstant, std::uint16_t>> deadlines_;

    std::mutex closeMutex_;
    std::jthread thread_;
};

}  // namespace kestrava
