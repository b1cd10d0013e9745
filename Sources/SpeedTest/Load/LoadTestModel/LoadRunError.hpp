#pragma once
#include <exception>
#include <optional>
#include <string>

namespace kestrava {

// The target probe offers no load test: it is older than the load test.
class LoadRunError : public std::exception {
public:
    static LoadRunError outdated(std::optional<std::string> version) { return LoadRunError(std::move(version)); }
    const std::optional<std::string>& version() const noexcept { return version_; }
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    explicit LoadRunError(std::optional<std::string> version);
    std::optional<std::string> version_;
    std::string message_;
};

}  // namespace kestrava
