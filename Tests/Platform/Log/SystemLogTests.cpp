#include "Platform/Log/SystemLog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

TEST(SystemLog, KeepsItsIdentityAndCategory) {
    SystemLog log("local.kestrava.probe", "servidor");
    EXPECT_EQ(log.identity(), "local.kestrava.probe");
    EXPECT_EQ(log.category(), "servidor");
}

// The message is data: format directives in it are never interpreted (a %n or
// %s there would crash or leak memory if it reached syslog as a format).
TEST(SystemLog, MessagesWithFormatDirectivesAreSentSafely) {
    SystemLog log("local.kestrava.probe", "servidor");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                log.write(SystemLog::Type::debug, "teste %s%s%s%n%n %x");
                log.write(SystemLog::Type::info, std::string_view("sem terminador%", 14));
            }
        });
    for (auto& t : threads) t.join();
    log.write(SystemLog::Type::error, "");
    SUCCEED();
}

}  // namespace
}  // namespace kestrava
