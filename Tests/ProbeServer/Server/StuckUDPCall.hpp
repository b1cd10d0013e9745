#pragma once
// A call stuck inside the server's UDP socket past the stop's wait, as one
// the system holds would be, for the tests of what the stop keeps open.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "Support/LoopbackSockets.hpp"
#include "ProbeServer/Server/ServerCore.hpp"

namespace kestrava::testing {

// The UDP service of the server's first run holds one call inside the UDP
// socket until let go; later runs serve as usual.
struct StuckUDPCall {
    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> left;
    bool letGoOnce = false;

    // Lets go however the test ends: destroying the server joins the thread.
    struct Release {
        StuckUDPCall& call;
        ~Release() { call.letGo(); }
    };

    static std::function<void(ServerCore&)> service(const std::shared_ptr<StuckUDPCall>& stuck,
                                                    std::function<void(ServerCore&)> usual) {
        auto first = std::make_shared<std::atomic<bool>>(true);
        return [stuck, usual = std::move(usual), first](ServerCore& core) {
            if (!first->exchange(false)) {
                if (usual) usual(core);
                return;
            }
            {
                const CallGate::Pass pass = core.udp().enter();
                stuck->inside.set_value();
                stuck->released.wait();
            }
            stuck->left.set_value();
        };
    }
    bool waitInside() { return inside.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    void letGo() {
        if (letGoOnce) return;
        letGoOnce = true;
        release.set_value();
    }
    // The call has left the socket (its thread may still be ending).
    bool waitLeft() { return left.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
};

}  // namespace kestrava::testing
