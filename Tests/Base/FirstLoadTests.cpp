#include <gtest/gtest.h>

#include <string>

#include "Base/FirstLoad.hpp"

namespace kestrava {
namespace {

TEST(FirstLoad, OneReadSharedAndChangesBeforeWaiters) {
    FirstLoad load;
    std::string order;
    EXPECT_TRUE(load.wait([&] { order += "w1 "; }));    // the first caller starts the read
    EXPECT_FALSE(load.wait([&] { order += "w2 "; }));   // later callers share it
    EXPECT_FALSE(load.after([&] { order += "c1 "; }));  // a change waits for it
    EXPECT_FALSE(load.done());
    load.finish([&] { order += "loaded "; });
    EXPECT_TRUE(load.done());
    EXPECT_EQ(order, "loaded c1 w1 w2 ");
    order.clear();
    EXPECT_FALSE(load.after([&] { order += "now "; }));
    EXPECT_FALSE(load.wait([&] { order += "at once"; }));
    EXPECT_EQ(order, "now at once");

    FirstLoad byChange;
    EXPECT_TRUE(byChange.after([] {}));  // a change alone starts the read too
    EXPECT_FALSE(byChange.wait({}));
}

}  // namespace
}  // namespace kestrava
