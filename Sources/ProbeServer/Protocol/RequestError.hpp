#pragma once
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrava {

// A refused control request: the wire error code ("invalid", "limits", …) and
// the Portuguese sentence sent back in the "error" message.
struct RequestError {
    std::string code;
    std::string message;

    static RequestError invalid(std::string message) { return {"invalid", std::move(message)}; }
    static RequestError limits(std::string message) { return {"limits", std::move(message)}; }

    friend bool operator==(const RequestError&, const RequestError&) = default;
};

}  // namespace kestrava
