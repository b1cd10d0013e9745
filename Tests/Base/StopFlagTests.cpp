#include "Base/StopFlag.hpp"

#include <gtest/gtest.h>

#include <stop_token>

namespace kestrava {
namespace {

TEST(StopFlag, StartsClearAndStaysSet) {
    StopFlag flag;
    EXPECT_FALSE(flag.isSet());
    auto token = flag.token();
    bool called = false;
    std::stop_callback wake(token, [&] { called = true; });
    flag.set();
    flag.set();
    EXPECT_TRUE(flag.isSet());
    EXPECT_TRUE(token.stop_requested());
    EXPECT_TRUE(called);
}

}  // namespace
}  // namespace kestrava
