#include "Base/ObserverList.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrava {
namespace {

TEST(ObserverList, ACallbackMayRemoveItselfAndOthersWhileNotified) {
    ObserverList list;
    std::string calls;
    ObserverList::Token second = 0;
    const auto first = list.add([&] {
        calls += 'a';
        list.remove(second);  // not called in this round any more
    });
    second = list.add([&] { calls += 'b'; });
    ObserverList::Token self = 0;
    self = list.add([&] {
        calls += 'c';
        list.remove(self);
    });
    EXPECT_NE(first, second);
    EXPECT_NE(second, self);

    list.notify();
    EXPECT_EQ(calls, "ac");
    EXPECT_EQ(list.size(), 1u);

    list.notify();
    EXPECT_EQ(calls, "aca");
    list.remove(first);
    list.notify();
    EXPECT_EQ(calls, "aca");
    EXPECT_EQ(list.size(), 0u);
}

}  // namespace
}  // namespace kestrava
