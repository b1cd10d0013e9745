#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrava {

// The one error of the probe protocol client; what() is the Portuguese user text.
class ProbeFailure : public std::exception {
public:
    enum class Kind {
        refused,
        timeout,
        unreachable,
        interface,
        stalled,
        noResponse,
        protocolViolation,
        busy,
        incompatible,
        limits,
        probeError,
        udpBlocked,
        socket,
        closed
    };

    static ProbeFailure refused(std::string target) { return {Kind::refused, std::move(target)}; }
    static ProbeFailure timeout(std::string target) { return {Kind::timeout, std::move(target)}; }
    static ProbeFailure unreachable(std::string target) { return {Kind::unreachable, std::move(target)}; }
    static ProbeFailure interface(std::string detail) { return {Kind::interface, std::move(detail)}; }
    static ProbeFailure stalled(std::int64_t seconds);
    static ProbeFailure noResponse(std::string awaited) { return {Kind::noResponse, std::move(awaited)}; }
    static ProbeFailure protocolViolation(std::string detail) { return {Kind::protocolViolation, std::move(detail)}; }
    static ProbeFailure busy(std::optional<std::string> message) { return {Kind::busy, std::move(message)}; }
    static ProbeFailure incompatible(std::optional<std::string> message) {
        return {Kind::incompatible, std::move(message)};
    }
    static ProbeFailure limits(std::optional<std::string> message) { return {Kind::limits, std::move(message)}; }
    static ProbeFailure probeError(std::optional<std::string> code, std::optional<std::string> message);
    static ProbeFailure udpBlocked(std::string text) { return {Kind::udpBlocked, std::move(text)}; }
    static ProbeFailure socket(std::string text) { return {Kind::socket, std::move(text)}; }
    static ProbeFailure closed() { return {Kind::closed, std::nullopt}; }

    // A failed TCP or UDP connect, by errno name.
    static ProbeFailure connect(int error, const std::string& target);
    // A failed send or receive on an established connection, by errno name.
    static ProbeFailure transfer(int error);

    Kind kind() const noexcept { return kind_; }
    // The case's text payload: target, detail, awaited words, message.
    const std::optional<std::string>& text() const noexcept { return text_; }
    // probeError's code.
    const std::optional<std::string>& code() const noexcept { return code_; }
    // stalled's seconds.
    std::int64_t seconds() const noexcept { return seconds_; }

    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& errorDescription() const noexcept { return description_; }

    friend bool operator==(const ProbeFailure& a, const ProbeFailure& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.code_ == b.code_ && a.seconds_ == b.seconds_;
    }
    friend std::ostream& operator<<(std::ostream& out, const ProbeFailure& f) { return out << f.what(); }

private:
    ProbeFailure(Kind kind, std::optional<std::string> text, std::optional<std::string> code = std::nullopt,
                 std::int64_t seconds = 0);
    std::string describe() const;

    Kind kind_;
    std::optional<std::string> text_;
    std::optional<std::string> code_;
    std::int64_t seconds_ = 0;
    std::string description_;
};

// The kind's name for logs: "refused", "noResponse", …
std::string_view rawValue(ProbeFailure::Kind kind);

// Thrown where a wait ends because its stop token was triggered.
class ProbeCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "operação cancelada"; }
};

}  // namespace kestrava
