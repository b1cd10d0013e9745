#pragma once
#include <stdexcept>
#include <string>

namespace kestrava {

// Why the internet speed test could not run; what() is the user text.
class SpeedTestFailure : public std::runtime_error {
public:
    enum class Kind { fastUnavailable, invalidTarget, server, noNetwork };

    // The service could not be reached or answered badly; detail ends in ".".
    static SpeedTestFailure fastUnavailable(const std::string& serviceName, const std::string& detail);
    static SpeedTestFailure invalidTarget(const std::string& text);
    static SpeedTestFailure server(const std::string& title, const std::string& message);
    static SpeedTestFailure noNetwork();

    Kind kind;
    std::string detail;   // fastUnavailable: the detail; invalidTarget: the text; server: the title
    std::string message;  // server

    friend bool operator==(const SpeedTestFailure& a, const SpeedTestFailure& b) {
        return a.kind == b.kind && a.detail == b.detail && a.message == b.message && std::string(a.what()) == b.what();
    }

private:
    SpeedTestFailure(Kind kind, std::string detail, std::string message, const std::string& text);
};

}  // namespace kestrava
