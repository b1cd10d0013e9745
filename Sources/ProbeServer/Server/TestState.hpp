#pragma once
#include <memory>
#include <variant>

#include "ProbeServer/Server/TCPRun.hpp"
#include "ProbeServer/Server/TCPWaiting.hpp"
#include "ProbeServer/Status/ProbeTestKind.hpp"

namespace kestrava {

class SessionTestHandler;

// What a control session is doing. The TCP test is the session's own; the
// UDP, load and probe-to-probe tests are run by a SessionTestHandler, which
// the session then asks for deadlines, timers, "stop" and clean-up.
struct TestState {
    struct None {};
    struct Handled {
        SessionTestHandler* handler = nullptr;
        ProbeTestKind kind = ProbeTestKind::udpUpload;
    };
    using Value = std::variant<None, std::shared_ptr<TCPWaiting>, std::shared_ptr<TCPRun>, Handled>;
    Value value = None{};

    bool isNone() const noexcept { return std::holds_alternative<None>(value); }
    bool isLoad() const noexcept {
        const auto* handled = std::get_if<Handled>(&value);
        return handled && handled->kind == ProbeTestKind::load;
    }
};

}  // namespace kestrava
