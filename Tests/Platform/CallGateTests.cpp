// The gate a shared socket's owner closes through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "Platform/CallGate.hpp"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

TEST(CallGate, RetireWaitsForTheCallInsideAndRefusesEveryLaterOne) {
    CallGate gate;
    {
        const CallGate::Pass a = gate.enter();
        const CallGate::Pass b = gate.enter();
        EXPECT_TRUE(a);
        EXPECT_TRUE(b);
    }
    std::atomic<bool> inside{false};
    std::atomic<bool> leave{false};
    std::thread caller([&] {
        const CallGate::Pass pass = gate.enter();
        ASSERT_TRUE(pass);
        inside = true;
        while (!leave) std::this_thread::sleep_for(1ms);
    });
    while (!inside) std::this_thread::sleep_for(1ms);
    // The call is still inside: the gate says so once its wait is over.
    EXPECT_FALSE(gate.retire(20ms));
    EXPECT_TRUE(gate.retired());
    EXPECT_FALSE(gate.enter());
    leave = true;
    // Bounded only so that a gate that never empties fails instead of hanging.
    EXPECT_TRUE(gate.retire(60s));
    caller.join();
    EXPECT_FALSE(gate.enter());
    EXPECT_TRUE(gate.retire(0s));
}

}  // namespace
}  // namespace kestrava
