#include <gtest/gtest.h>

#include <cmath>

#include "SpeedTest/Load/LoadRun/Path/PathMath.hpp"

namespace kestrava {
namespace {

TEST(PathMath, Median) {
    EXPECT_EQ(PathMath::median({3, 1, 2}), 2);
    EXPECT_EQ(PathMath::median({4, 1, 3, 2}), 2.5);
    EXPECT_FALSE(PathMath::median({}));
}

TEST(PathMath, Spread) {
    EXPECT_EQ(PathMath::spread({10, 10, 10}), 1);
    EXPECT_EQ(PathMath::spread({5, 0, 10}), 1);
    EXPECT_NEAR(PathMath::spread({1, 2, 4}), std::exp(std::log(2.0) * 3 * 1.4826), 1e-9);
    EXPECT_NEAR(PathMath::spread({1, 2, 4}), 21.82, 0.01);
}

TEST(PathMath, Isotonic) {
    auto fit = PathMath::isotonic({0.1, 0.3, 0.2}, {1, 1, 2});
    ASSERT_EQ(fit.size(), 3u);
    EXPECT_DOUBLE_EQ(fit[0], 0.1);
    EXPECT_NEAR(fit[1], 0.7 / 3, 1e-12);
    EXPECT_NEAR(fit[2], 0.7 / 3, 1e-12);
    auto zero = PathMath::isotonic({0.3, 0.1}, {0, 0});
    EXPECT_NEAR(zero[0], 0.2, 1e-12);
    EXPECT_NEAR(zero[1], 0.2, 1e-12);
    EXPECT_EQ(PathMath::isotonic({1, 2, 3}, {1}).size(), 1u);
    EXPECT_TRUE(PathMath::isotonic({}, {}).empty());
}

TEST(PathMath, Wilson) {
    auto [lo, hi] = PathMath::wilson(0, 100, 1.96);
    EXPECT_EQ(lo, 0);
    EXPECT_NEAR(hi, 0.037, 0.001);
    EXPECT_EQ(PathMath::wilson(5, 0, 1.96), std::make_pair(0.0, 1.0));
    auto [l2, h2] = PathMath::wilson(150, 100, 1.96);  // p clamped to 1
    EXPECT_LE(h2, 1.0);
    EXPECT_GT(l2, 0.9);
}

}  // namespace
}  // namespace kestrava
