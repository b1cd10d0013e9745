// The update push against an in-test probe edition on loopback.
#include <gtest/gtest.h>

#include <mutex>

#include "Base/Base64.hpp"
#include "Base/SHA256.hpp"
#include "SpeedTest/Probe/Protocol/KVTPFrame.hpp"
#include "SpeedTest/Probe/Protocol/KVTPOutgoing.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Updates/FakeEdition.hpp"
#include "SpeedTest/Probe/Updates/ProbeUpdater.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

ProbeUpdateCatalog::Package packageFor(const std::vector<std::uint8_t>& build) {
    return {"linux-x64", "build.bin", static_cast<std::int64_t>(build.size()), SHA256::hex(SHA256::of(build)),
            "assinatura"};
}

// Progress values as the push reports them, from whatever thread.
struct Recorded {
    std::mutex mutex;
    std::vector<double> values;
    ProbeUpdater::Progress callback() {
        return [this](double v) {
            std::lock_guard lock(mutex);
            values.push_back(v);
        };
    }
};

const ProbeUpdater::WaitPacing quick{0.1s, 1.0, 0.1s};

template <typename F>
ProbeFailure failureOf(F&& f) {
    try {
        f();
    } catch (const ProbeFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return ProbeFailure::socket("none");
}

}  // namespace

TEST(ProbeUpdater, ChunkSizeStaysBetweenTheLimits) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases{
        {0, 1'024},       {-5, 1'024},      {1'023, 1'024},   {1'024, 1'024},      {1'025, 1'025},
        {49'103, 49'103}, {49'104, 49'104}, {49'152, 49'104}, {1'000'000, 49'104}, {INT64_MAX, 49'104}};
    for (const auto& [asked, used] : cases) EXPECT_EQ(ProbeUpdater::chunkSize(asked), used) << asked;
}

TEST(ProbeUpdater, TheLargestChunkFitsInOneFrameWhateverItsOffset) {
    const auto chunk = buildOf(static_cast<std::size_t>(ProbeUpdater::maxChunk));
    const KVTPOutgoing message = KVTPOutgoing::UpdateChunk{INT64_MAX, Base64::encode(chunk)};
    EXPECT_LE(message.frame().size() - 4, KVTPFrame::maxBody);
    // One more group of three bytes would not.
    const KVTPOutgoing over = KVTPOutgoing::UpdateChunk{INT64_MAX, Base64::encode(buildOf(chunk.size() + 3))};
    EXPECT_GT(over.frame().size() - 4, KVTPFrame::maxBody);
}

TEST(ProbeUpdater, PushesInChunksTheEditionVerifiesRestartsAndComesBackNewer) {
    FakeEdition edition({});
    const auto build = buildOf(2'500);
    Recorded progress;
    ProbeUpdater::send(loopback, edition.port(), std::nullopt, "1.4.0", packageFor(build), build, progress.callback());

    const auto chunks = edition.chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].offset, 0);
    EXPECT_EQ(chunks[1].offset, 1'024);
    EXPECT_EQ(chunks[2].offset, 2'048);
    EXPECT_EQ(chunks[2].bytes, 452u);
    EXPECT_EQ(progress.values, (std::vector<double>{0.4096, 0.8192, 1.0}));
    EXPECT_EQ(edition.received(), build);
    EXPECT_TRUE(edition.verified());

    const auto back = ProbeUpdater::waitBack(loopback, edition.port(), std::nullopt, "1.4.0", 20s, {}, quick);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, "1.4.0");
    EXPECT_TRUE(edition.restarted());
}

TEST(ProbeUpdater, AHugeChunkRequestIsCutToTheFrameLimit) {
    FakeEdition::Options options;
    options.chunkBytes = 1'000'000;
    options.comesBack = false;
    FakeEdition edition(options);
    const auto build = buildOf(120'000);
    ProbeUpdater::send(loopback, edition.port(), std::nullopt, "1.4.0", packageFor(build), build, {});
    const auto chunks = edition.chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].bytes, 49'104u);
    EXPECT_EQ(chunks[1].offset, 49'104);
    for (const auto& c : chunks) EXPECT_LE(c.frameBytes, KVTPFrame::maxBody);
    EXPECT_EQ(edition.received(), build);
}

TEST(ProbeUpdater, AnEmptyBuildSendsNoChunkAndNoProgress) {
    FakeEdition::Options options;
    options.comesBack = false;
    FakeEdition edition(options);
    Recorded progress;
    const std::vector<std::uint8_t> empty;
    ProbeUpdater::send(loopback, edition.port(), std::nullopt, "1.4.0", packageFor(empty), empty, progress.callback());
    EXPECT_TRUE(edition.chunks().empty());
    EXPECT_TRUE(progress.values.empty());
    EXPECT_TRUE(edition.verified());
}

TEST(ProbeUpdater, ABuildThatDoesNotMatchItsEntryIsNeverSent) {
    FakeEdition edition({});
    const auto build = buildOf(2'000);
    auto wrongDigest = packageFor(build);
    wrongDigest.sha256 = SHA256::hex(SHA256::of(buildOf(1'999)));
    auto wrongSize = packageFor(build);
    wrongSize.size = 1'999;
    for (const auto& package : {wrongDigest, wrongSize})
        EXPECT_THROW(ProbeUpdater::send(loopback, edition.port(), std::nullopt, "1.4.0", package, build, {}),
                     ProbeBuildMismatch);
    EXPECT_EQ(edition.connections(), 0);
    EXPECT_EQ(edition.offers(), 0);
}

TEST(ProbeUpdater, AnErrorAnswerToTheOfferEndsThePushBeforeAnyChunk) {
    FakeEdition::Options options;
    options.refuseOffer = true;
    FakeEdition edition(options);
    const auto build = buildOf(5'000);
    const auto failure = failureOf(
        [&] { ProbeUpdater::send(loopback, edition.port(), std::nullopt, "1.4.0", packageFor(build), build, {}); });
    EXPECT_EQ(failure, ProbeFailure::probeError("update", "sem espaço"));
    EXPECT_TRUE(edition.chunks().empty());
}

TEST(ProbeUpdater, OtherMessagesWhileWaitingForTheAcceptanceAreDroppedUntilItsTimeOut) {
    FakeEdition::Options options;
    options.chatterInsteadOfReady = true;
    FakeEdition edition(options);
    const auto build = buildOf(100);
    const auto started = std::chrono::steady_clock::now();
    const auto failure = failureOf(
        [&] { ProbeUpdater::send(loopback, edition.port(), std::nullopt, "1.4.0", packageFor(build), build, {}); });
    EXPECT_EQ(failure, ProbeFailure::noResponse("aceite da atualização"));
    EXPECT_EQ(std::string(failure.what()), "O Kestrava Probe não respondeu a tempo (aceite da atualização).");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 7900ms);
}

TEST(ProbeUpdater, WaitBackGivesUpOnAnOldVersionAndTakesAnUnknownOne) {
    FakeEdition::Options old;
    old.version = "1.0.0";
    FakeEdition stuck(old);
    EXPECT_FALSE(ProbeUpdater::waitBack(loopback, stuck.port(), std::nullopt, "1.4.0", 1.5s, {}, quick));
    EXPECT_GE(stuck.connections(), 2);

    for (const char* version : {"banana", "2.0.0", "1.4.0"}) {
        FakeEdition::Options options;
        options.version = version;
        FakeEdition edition(options);
        const auto back = ProbeUpdater::waitBack(loopback, edition.port(), std::nullopt, "1.4.0", 10s, {}, quick);
        ASSERT_TRUE(back) << version;
        EXPECT_EQ(back->version, version);
    }

    std::stop_source stop;
    stop.request_stop();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ProbeUpdater::waitBack(loopback, stuck.port(), std::nullopt, "1.4.0", 60s, stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}
