#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "LoadEngine/Core/LoadEngineCore.hpp"
#include "LoadEngine/Core/LoadFiller.hpp"
#include "LoadEngine/Core/LoadRandom.hpp"
#include "LoadEngine/Core/LoadSystem.hpp"

namespace kestrava::load {
namespace {

TEST(LoadSystem, NanosecondsOfOddValues) {
    EXPECT_EQ(LoadSystem::nanoseconds(0), Duration::zero());
    EXPECT_EQ(LoadSystem::nanoseconds(-1), Duration::zero());
    EXPECT_EQ(LoadSystem::nanoseconds(std::nan("")), Duration::zero());
    EXPECT_EQ(LoadSystem::nanoseconds(std::numeric_limits<double>::infinity()), Duration::zero());
    EXPECT_EQ(LoadSystem::nanoseconds(1.5), std::chrono::milliseconds(1'500));
    EXPECT_EQ(LoadSystem::nanoseconds(1e12), std::chrono::seconds(1'000'000'000));
}

TEST(LoadSystem, SystemValuesComeFromProcSys) {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(range >> first >> last);
    EXPECT_EQ(LoadSystem::sysctlInteger("net.inet.ip.portrange.first"), first);
    EXPECT_EQ(LoadSystem::sysctlInteger("net.inet.ip.portrange.last"), last);
    std::ifstream nrOpen("/proc/sys/fs/nr_open");
    std::int64_t perProcess = 0;
    ASSERT_TRUE(nrOpen >> perProcess);
    EXPECT_EQ(LoadSystem::sysctlInteger("kern.maxfilesperproc"), perProcess);
    EXPECT_EQ(LoadSystem::sysctlInteger("fs.nr_open"), perProcess);
    for (const char* name : {"kern.noSuchValue", "", "..", "fs/nr_open", "fs..nr_open", ".fs.nr_open", "net.ipv4.conf"})
        EXPECT_FALSE(LoadSystem::sysctlInteger(name)) << name;
}

TEST(LoadSystem, DescriptorLimitIsRaisedToTheHardLimitAndNeverLowered) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const std::int64_t cap = LoadSystem::sysctlInteger("kern.maxfilesperproc").value_or(10'240);
    const std::int64_t got = LoadSystem::raiseDescriptorLimit();
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    EXPECT_GE(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_cur,
              std::max<rlim_t>(before.rlim_cur, std::min<rlim_t>(before.rlim_max, static_cast<rlim_t>(cap))));
    EXPECT_EQ(got, std::min<std::int64_t>(static_cast<std::int64_t>(after.rlim_cur), cap));
}

TEST(LoadFiller, OnePageOfXorshiftWordsSharedByEveryone) {
    const auto* page = LoadFiller::shared().pointer();
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::uint64_t first = 0;
    std::memcpy(&first, page, 8);  // little-endian host
    EXPECT_EQ(first, x);
    std::vector<const std::uint8_t*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[static_cast<std::size_t>(i)] = LoadFiller::shared().pointer(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, page);
    // Incompressible enough: no run of 16 equal bytes in the page.
    int run = 1, longest = 1;
    for (std::size_t i = 1; i < LoadFiller::size; ++i) {
        run = page[i] == page[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 16);
}

TEST(LoadRandom, SplitMixWithItsPublishedConstants) {
    LoadRandom random{0};
    // The first outputs of SplitMix64 seeded with 0.
    EXPECT_EQ(random.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(random.next(), 0x6E789E6AA1B965F4ull);
    LoadRandom uniform{12345};
    for (int i = 0; i < 10'000; ++i) {
        const double u = uniform.uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

TEST(LoadEngineCore, WaitForThreadsReturnsOnceTheLastOneFinishes) {
    LoadEngineCore core(LoadEngineConfiguration{}, 3);
    core.waitForThreads();  // none running: at once
    core.threadsStarting(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&] { core.threadFinished(); });
    core.waitForThreads();
    EXPECT_EQ(core.runningThreads(), 0);
    for (auto& t : threads) t.join();

    EXPECT_TRUE(core.storePlan(LoadPlan::churn(5, 1, 2)));
    EXPECT_EQ(core.planState().plan, LoadPlan::churn(5, 1, 2));
    core.setStopping();
    EXPECT_FALSE(core.storePlan(LoadPlan::churn(9, 1, 2)));
    EXPECT_EQ(core.planState().plan, LoadPlan::idle());
    EXPECT_TRUE(core.planState().stopping);
}

}  // namespace
}  // namespace kestrava::load
