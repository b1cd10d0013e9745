#pragma once
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace kestrava {

// Why a connection or an exchange failed, with the user text as what().
class NetworkFailure : public std::runtime_error {
public:
    enum class Kind {
        refused,
        timeout,
        unreachable,
        dns,
        tls,
        stalled,
        protocolError,
        other,
        requestTimeout,
        closed,
        busy,
        notConnected
    };

    static NetworkFailure refused(const std::string& target) { return {Kind::refused, target}; }
    static NetworkFailure timeout(const std::string& target) { return {Kind::timeout, target}; }
    static NetworkFailure unreachable(const std::string& target) { return {Kind::unreachable, target}; }
    static NetworkFailure dns(const std::string& target) { return {Kind::dns, target}; }
    static NetworkFailure tls(const std::string& message) { return {Kind::tls, message}; }
    static NetworkFailure stalled(std::int64_t seconds) { return {Kind::stalled, std::to_string(seconds)}; }
    static NetworkFailure protocolError(const std::string& message) { return {Kind::protocolError, message}; }
    static NetworkFailure other(const std::string& message) { return {Kind::other, message}; }
    static NetworkFailure requestTimeout() { return {Kind::requestTimeout, ""}; }
    static NetworkFailure closed() { return {Kind::closed, ""}; }
    static NetworkFailure busy() { return {Kind::busy, ""}; }
    static NetworkFailure notConnected() { return {Kind::notConnected, ""}; }

    // A system error number of a socket call, classified; throws (as an
    // exception pointer) CancellationError for ECANCELED.
    static std::exception_ptr fromErrno(int code, const std::string& target);

    static std::string describe(Kind kind, const std::string& payload);

    Kind kind;
    // The target, message or seconds the text is built from ("" when none).
    std::string payload;

    friend bool operator==(const NetworkFailure& a, const NetworkFailure& b) {
        return a.kind == b.kind && a.payload == b.payload;
    }

private:
    NetworkFailure(Kind k, std::string text);
};

}  // namespace kestrava
