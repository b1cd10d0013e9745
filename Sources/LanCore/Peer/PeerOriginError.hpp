#pragma once
#include <exception>
#include <string>
#include <utility>

namespace kestrava {

// What a peer origin throws when it cannot open its link to the target probe.
// The message is Portuguese and shown to the user as it stands.
class PeerOriginError : public std::exception {
public:
    explicit PeerOriginError(std::string message) : message(std::move(message)) {}

    const char* what() const noexcept override { return message.c_str(); }
    std::string localizedDescription() const { return message; }

    std::string message;

    friend bool operator==(const PeerOriginError& a, const PeerOriginError& b) noexcept {
        return a.message == b.message;
    }
};

}  // namespace kestrava
