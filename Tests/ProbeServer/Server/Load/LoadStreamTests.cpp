#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LoadTestSupport.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Server/Load/LoadConnection.hpp"
#include "ProbeServer/Server/Load/LoadParser.hpp"
#include "ProbeServer/Server/Load/LoadRun.hpp"
#include "ProbeServer/Server/Load/ProcessMemory.hpp"

namespace kestrava {
namespace {

using loadtesting::LoadMessage;
using namespace std::chrono_literals;

// Writes down what the parser reports, as text.
struct Recorder {
    std::vector<std::string> events;
    void onDownload(std::uint32_t kbps) { events.push_back("D" + std::to_string(kbps)); }
    void onRequest(std::uint32_t seq, std::uint64_t sentNs, std::uint32_t length) {
        events.push_back("Q" + std::to_string(seq) + "/" + std::to_string(sentNs) + "/" + std::to_string(length));
    }
    void onHalt() { events.push_back("H"); }
    void onGoodbye() { events.push_back("X"); }
};

Bytes sampleStream() {
    Bytes stream;
    auto add = [&](const Bytes& b) { stream.insert(stream.end(), b.begin(), b.end()); };
    add(LoadMessage::download(8000));
    add(LoadMessage::upload(70'000));
    add(LoadMessage::request(7, 0x0102030405060708ull, 1000, 300));
    add({'H'});
    add(LoadMessage::request(8, 9, 0));
    add(LoadMessage::upload(1));
    add({'X'});
    return stream;
}

const std::vector<std::string> sampleEvents{"D8000", "Q7/72623859790382856/1000", "H", "Q8/9/0", "X"};

TEST(LoadParser, ReadsEveryMessageWhateverTheSegmentBoundaries) {
    const Bytes stream = sampleStream();
    {
        LoadParser parser;
        Recorder recorder;
        EXPECT_FALSE(parser.feed(stream.data(), stream.size(), recorder));
        EXPECT_EQ(recorder.events, sampleEvents);
        EXPECT_EQ(parser.stage, LoadParser::Stage::type);
    }
    // One split at every position, and one byte at a time.
    for (std::size_t split = 1; split < stream.size(); split += (split < 200 ? 1 : 997)) {
        LoadParser parser;
        Recorder recorder;
        ASSERT_FALSE(parser.feed(stream.data(), split, recorder));
        ASSERT_FALSE(parser.feed(stream.data() + split, stream.size() - split, recorder));
        ASSERT_EQ(recorder.events, sampleEvents) << "split at " << split;
    }
    LoadParser parser;
    Recorder recorder;
    for (std::uint8_t byte : stream) ASSERT_FALSE(parser.feed(&byte, 1, recorder));
    EXPECT_EQ(recorder.events, sampleEvents);
}

TEST(LoadParser, LimitsEndTheStreamWithTheirFailure) {
    using Kind = LoadParser::Failure::Kind;
    Bytes tooLong = LoadMessage::request(1, 2, 0);
    BigEndian::store(tooLong.data() + 13, std::uint32_t{1'048'577});
    Bytes uploadZero{'U', 0, 0, 0, 0};
    Bytes uploadTooLong{'U'};
    BigEndian::append(uploadTooLong, std::uint32_t{1'048'577});
    struct Case {
        const char* name;
        Bytes bytes;
        LoadParser::Failure failure;
        std::string text;
    };
    const std::vector<Case> cases{
        {"unknown type", {'Z'}, {Kind::unknownType, 'Z'}, "unknownType 90"},
        {"Q above 1 MiB", tooLong, {Kind::responseTooLarge, 1'048'577}, "responseTooLarge 1048577"},
        {"U of 0", uploadZero, {Kind::badUploadLength, 0}, "badUploadLength 0"},
        {"U above 1 MiB", uploadTooLong, {Kind::badUploadLength, 1'048'577}, "badUploadLength 1048577"},
    };
    for (const Case& c : cases) {
        LoadParser parser;
        Recorder recorder;
        const auto failure = parser.feed(c.bytes.data(), c.bytes.size(), recorder);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(*failure, c.failure) << c.name;
        EXPECT_EQ(failure->description(), c.text) << c.name;
    }
    // The largest allowed response is a plain request.
    Bytes largest = LoadMessage::request(1, 2, 1'048'576);
    LoadParser parser;
    Recorder recorder;
    EXPECT_FALSE(parser.feed(largest.data(), largest.size(), recorder));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"Q1/2/1048576"});
}

TEST(LoadConnectionPacing, BlocksOfTwentyMillisecondsAndAHundredMillisecondsOfCredit) {
    struct Case {
        std::uint32_t kbps;
        std::size_t block;
        double capacity;
    };
    for (const Case& c :
         {Case{8000, 20'000, 100'000}, Case{8, 256, 522}, Case{100'000'000, 131'072, 1.25e9}, Case{100, 256, 1250}}) {
        LoadConnection conn(UniqueFd(), 1, nullptr);
        conn.setRate(c.kbps, instantFromNanoseconds(1'000));
        EXPECT_TRUE(conn.downloading);
        EXPECT_FALSE(conn.unlimited);
        EXPECT_EQ(conn.blockLength, c.block) << c.kbps;
        EXPECT_DOUBLE_EQ(conn.capacity, c.capacity) << c.kbps;
        // Exactly one block (and its header) can go out at once.
        EXPECT_DOUBLE_EQ(conn.tokens, std::min(c.capacity, static_cast<double>(c.block + 5))) << c.kbps;
    }
}

TEST(LoadConnectionPacing, WakesWhenTheNextBlockIsPaidForAndKeepsCreditAcrossARerate) {
    LoadConnection conn(UniqueFd(), 1, nullptr);
    const UptimeInstant t0 = instantFromNanoseconds(1'000'000'000);
    conn.setRate(8, t0);  // 1000 bytes per second, blocks of 256
    conn.tokens -= conn.blockCost();
    const UptimeInstant wake = conn.nextBlockAt(t0);
    EXPECT_NEAR(secondsOf(wake - t0), 0.261, 0.001);

    conn.setRate(8000, t0);  // back to full credit only by waiting
    conn.tokens = 0;
    conn.refilled = t0;
    EXPECT_NEAR(secondsOf(conn.nextBlockAt(t0) - t0), 0.020005, 1e-5);
    // 50 ms accrue 50,000 bytes; a new limited rate keeps them (capped).
    conn.setRate(16000, t0 + 50ms);
    EXPECT_NEAR(conn.tokens, 50'000, 1);
    conn.setRate(800, t0 + 60ms);  // capacity 10,000
    EXPECT_NEAR(conn.tokens, 10'000, 1);
    // Unlimited, then limited again: starts over with one block.
    conn.setRate(0, t0 + 70ms);
    EXPECT_TRUE(conn.unlimited);
    conn.setRate(8000, t0 + 80ms);
    EXPECT_DOUBLE_EQ(conn.tokens, 20'005);
    conn.wakeAt = t0;
    conn.halt();
    EXPECT_FALSE(conn.downloading);
    EXPECT_FALSE(conn.wakeAt.has_value());
}

TEST(LoadRun, PlacesNeverExceedTheLimitUnderContentionAndPeakFollows) {
    LoadRun run(1, SessionToken{}, IPv4Address(127, 0, 0, 1), 1000, UptimeInstant{}, nullptr);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (run.takePlace()) taken.fetch_add(1);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(taken.load(), 1000);
    EXPECT_EQ(run.active.load(), 1000);
    EXPECT_EQ(run.peak.load(), 1000);
    run.givePlace();
    EXPECT_TRUE(run.takePlace());
    EXPECT_FALSE(run.takePlace());
    // Places taken before their admission went out are not reported as active.
    run.accepted.store(998);
    LoadCounters counters = run.counters();
    EXPECT_EQ(counters.active, 998);
    EXPECT_EQ(counters.peak, 1000);
    run.accepted.store(1000);
    counters = run.counters();
    EXPECT_EQ(counters.active, 1000);
}

TEST(ProcessMemory, ReadsTheResidentSize) {
    EXPECT_DOUBLE_EQ(*ProcessMemory::parseStatus("Name:\tprobe\nVmPeak:\t  9000 kB\nVmRSS:\t    2048 kB\n"), 2.0);
    EXPECT_FALSE(ProcessMemory::parseStatus("Name:\tprobe\n"));
    EXPECT_FALSE(ProcessMemory::parseStatus("VmRSS:\t kB\n"));
    const auto own = ProcessMemory::residentMB();
    ASSERT_TRUE(own);
    EXPECT_GT(*own, 1.0);
    EXPECT_FALSE(ProcessMemory::residentMB("/no/such/status"));
}

}  // namespace
}  // namespace kestrava
