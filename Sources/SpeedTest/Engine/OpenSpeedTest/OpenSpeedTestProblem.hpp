#pragma once
#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Why an OpenSpeedTest server could not be used, in words that tell the user
// what to check. what() is the title, ". " and the message.
class OpenSpeedTestProblem : public std::exception {
public:
    enum class Kind { nothingListening, noResponse, unreachable, notOpenSpeedTest, httpsRequired, tlsFailed, other };

    OpenSpeedTestProblem(Kind kind, std::string title, std::string message);

    // An OpenSpeedTestProblem comes back unchanged; NetworkFailure refused,
    // timeout, unreachable and tls get their own kinds; anything else is
    // other, with the error's text as the message.
    static OpenSpeedTestProblem from(std::exception_ptr error, const LANTarget& target);
    static OpenSpeedTestProblem notOpenSpeedTest(const LANTarget& target, const std::string& detail);
    // The port speaks HTTPS while the target asked for HTTP.
    static OpenSpeedTestProblem httpsRequired(const LANTarget& target);

    // Worth offering the help for setting up a server.
    bool suggestsInstall() const noexcept;
    const std::string& errorDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    Kind kind;
    std::string title;
    std::string message;

    friend bool operator==(const OpenSpeedTestProblem& a, const OpenSpeedTestProblem& b) {
        return a.kind == b.kind && a.title == b.title && a.message == b.message;
    }

private:
    std::string description_;
};

std::string_view rawValue(OpenSpeedTestProblem::Kind kind);
// Exactly one of the seven raw texts; nothing for any other.
std::optional<OpenSpeedTestProblem::Kind> openSpeedTestProblemKind(std::string_view rawValue);

}  // namespace kestrava
