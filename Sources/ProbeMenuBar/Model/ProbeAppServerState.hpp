#pragma once
#include <cstdint>
#include <string>

namespace kestrava {

// The probe server as the user sees it: being started, listening on a port,
// or failed with a title and a message in Portuguese.
// ProbeAppModel::ServerState.
struct ProbeAppServerState {
    enum class Kind { starting, listening, failed };

    Kind kind = Kind::starting;
    std::uint16_t port = 0;  // listening only
    std::string title;       // failed only
    std::string message;     // failed only

    static ProbeAppServerState starting() { return {}; }
    static ProbeAppServerState listening(std::uint16_t port) { return {Kind::listening, port, {}, {}}; }
    static ProbeAppServerState failed(std::string title, std::string message) {
        return {Kind::failed, 0, std::move(title), std::move(message)};
    }

    bool isFailed() const noexcept { return kind == Kind::failed; }
    bool isListening() const noexcept { return kind == Kind::listening; }

    friend bool operator==(const ProbeAppServerState&, const ProbeAppServerState&) = default;
};

}  // namespace kestrava
