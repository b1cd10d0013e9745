#pragma once
#include "LanCore/Address/IPv4Address.hpp"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

namespace kestrava {

// How one ping ended. Equal case by case and payload by payload.
class ICMPOutcome {
public:
    struct Reply {
        IPv4Address from;
        double rttMs = 0;
        std::uint8_t ttl = 0;  // of the reply's IP header; 0 when the system gave none
        bool operator==(const Reply&) const = default;
    };
    struct TimeExceeded {
        IPv4Address from;
        double rttMs = 0;
        bool operator==(const TimeExceeded&) const = default;
    };
    struct Unreachable {
        IPv4Address from;
        double rttMs = 0;
        std::uint8_t code = 0;  // the ICMP code
        bool operator==(const Unreachable&) const = default;
    };
    // The request was not sent; code is the errno of the refusal.
    struct Failed {
        std::int32_t code = 0;
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // No answer in time, the engine was closed, or the caller gave up.
    struct Timeout {
        bool operator==(const Timeout&) const = default;
    };
    using Value = std::variant<Reply, TimeExceeded, Unreachable, Failed, Timeout>;

    ICMPOutcome() : value_(Timeout{}) {}
    ICMPOutcome(Value value) : value_(std::move(value)) {}

    static ICMPOutcome reply(IPv4Address from, double rttMs, std::uint8_t ttl) {
        return Value(Reply{from, rttMs, ttl});
    }
    static ICMPOutcome timeExceeded(IPv4Address from, double rttMs) { return Value(TimeExceeded{from, rttMs}); }
    static ICMPOutcome unreachable(IPv4Address from, double rttMs, std::uint8_t code) {
        return Value(Unreachable{from, rttMs, code});
    }
    static ICMPOutcome failed(std::int32_t code, std::string message) {
        return Value(Failed{code, std::move(message)});
    }
    static ICMPOutcome timeout() { return Value(Timeout{}); }

    const Value& value() const noexcept { return value_; }
    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value_);
    }

    // Present for reply, time exceeded and unreachable.
    std::optional<double> rttMs() const noexcept;
    std::optional<IPv4Address> responder() const noexcept;
    bool isReply() const noexcept { return as<Reply>() != nullptr; }
    // The send itself was refused because no route leads to the target.
    bool isHostUnreachableOnSend() const noexcept;

    bool operator==(const ICMPOutcome&) const = default;

private:
    Value value_;
};

std::ostream& operator<<(std::ostream& out, const ICMPOutcome& outcome);

}  // namespace kestrava
