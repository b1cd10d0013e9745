#pragma once
#include <memory>
#include <stop_token>
#include <utility>

#include "Base/StopFlag.hpp"

namespace kestrava {

// Runs one blocking socket body with a stop flag of its own that follows the
// caller's stop token. The caller waits for the body to return even when
// stopped, so a body polls the flag to end early (as TCPSocket::connect does).
struct Blocking {
    Blocking() = delete;

    template <typename Body>
    static decltype(auto) run(Body&& body, std::stop_token stop = {}) {
        auto flag = std::make_shared<StopFlag>();
        std::stop_callback follow(stop, [flag] { flag->set(); });
        return std::forward<Body>(body)(flag);
    }
};

}  // namespace kestrava
