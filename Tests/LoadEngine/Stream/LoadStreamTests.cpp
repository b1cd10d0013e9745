#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadEngine/Stream/LoadOutItem.hpp"
#include "LoadEngine/Stream/LoadStreamReader.hpp"
#include "LoadEngine/Stream/LoadWire.hpp"
#include "ProbeServer/Protocol/LoadHello.hpp"
#include "ProbeServer/Protocol/LoadWire.hpp"
#include "ProbeServer/Server/Load/LoadParser.hpp"

namespace kestrava::load {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the reader reported, as text: "R5", "B", "!" for a violation, "." for a stop.
struct Recorder {
    std::string events;
    int stopAfter = -1;
    bool onResponse(std::uint32_t seq) {
        events += "R" + std::to_string(seq) + " ";
        return --stopAfter != 0;
    }
    bool onBlock() {
        events += "B ";
        return --stopAfter != 0;
    }
};

Bytes response(std::uint32_t seq, std::uint32_t length) {
    const auto header = kestrava::LoadWire::responseHeader(seq, 0x1122334455667788ull, length);
    Bytes out(header.begin(), header.end());
    out.resize(out.size() + length, 0xAB);
    return out;
}
Bytes block(std::uint32_t length, bool withBody = true) {
    const auto header = kestrava::LoadWire::blockHeader(length);
    Bytes out(header.begin(), header.end());
    if (withBody) out.resize(out.size() + length, 0xCD);
    return out;
}
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string readAll(const Bytes& bytes, std::size_t chunk) {
    LoadStreamReader reader;
    Recorder sink;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        const auto n = std::min(chunk, bytes.size() - i);
        const auto result = reader.feed(bytes.data() + i, n, sink);
        if (result == LoadStreamReader::Result::violation) return sink.events + "!";
    }
    return sink.events;
}

TEST(LoadWireClient, OpeningOfConnectionSeven) {
    std::array<std::uint8_t, 16> session{};
    for (int i = 0; i < 16; ++i) session[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
    const auto opening = LoadWire::opening(session, 7);
    Bytes expected{'K', 'V', 'T', 'P', '/', '1', '\r', '\n', 0x4C};
    expected.insert(expected.end(), session.begin(), session.end());
    expected.insert(expected.end(), {0, 0, 0, 7});
    EXPECT_EQ(Bytes(opening.begin(), opening.end()), expected);
    // The probe reads the same session and number.
    const auto hello = kestrava::LoadHello::parse(ByteView(opening.data() + 9, 20));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->connection, 7u);
    EXPECT_EQ(hello->session.high, 0xA0A1A2A3A4A5A6A7ull);
    EXPECT_EQ(hello->session.low, 0xA8A9AAABACADAEAFull);
}

// The probe's parser reads every frame the client writes.
TEST(LoadWireClient, TheProbeParsesTheClientsFrames) {
    struct Sink {
        std::string events;
        void onDownload(std::uint32_t kbps) { events += "D" + std::to_string(kbps) + " "; }
        void onRequest(std::uint32_t seq, std::uint64_t sent, std::uint32_t length) {
            events += "Q" + std::to_string(seq) + "/" + std::to_string(sent) + "/" + std::to_string(length) + " ";
        }
        void onHalt() { events += "H "; }
        void onGoodbye() { events += "X "; }
    } sink;
    Bytes wire;
    auto put = [&](const LoadOutItem& item) {
        wire.insert(wire.end(), item.bytes(), item.bytes() + item.headerLength);
        wire.resize(wire.size() + static_cast<std::size_t>(item.filler), 0x77);
    };
    put(LoadOutItem::query(3, instantFromNanoseconds(123456789), 1024, 64));
    put(LoadOutItem::query(4, instantFromNanoseconds(5), 0, 0));
    put(LoadOutItem::download(8000));
    put(LoadOutItem::upload(6250));
    put(LoadOutItem::single(LoadWire::halt));
    put(LoadOutItem::single(LoadWire::farewell));
    EXPECT_EQ(LoadOutItem::query(1, UptimeInstant{}, 0, 64).headerLength, 19);
    EXPECT_EQ(LoadOutItem::query(1, UptimeInstant{}, 0, 64).size(), 19 + 64);
    kestrava::LoadParser parser;
    EXPECT_FALSE(parser.feed(wire.data(), wire.size(), sink));
    EXPECT_EQ(sink.events, "Q3/123456789/1024 Q4/5/0 D8000 H X ");
}

TEST(LoadStreamReader, AdmissionByteByByte) {
    struct Case {
        Bytes bytes;
        LoadStreamReader::Admission::Outcome outcome;
        std::size_t consumed;
        std::uint8_t reason;
    };
    using O = LoadStreamReader::Admission::Outcome;
    const std::vector<Case> cases = {
        {{'K'}, O::accepted, 1, 0},   {{'K', 'B', 0, 0}, O::accepted, 1, 0},
        {{'N', 2}, O::refused, 2, 2}, {{'N', 3, 'K'}, O::refused, 2, 3},
        {{'N'}, O::more, 1, 0},       {{'R'}, O::violation, 1, 0},
        {{}, O::more, 0, 0},
    };
    for (const auto& c : cases) {
        LoadStreamReader reader;
        const auto got = reader.admit(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(got.outcome, c.outcome);
        EXPECT_EQ(got.consumed, c.consumed);
        EXPECT_EQ(got.reason, c.reason);
    }
    // 'N' and its reason in two reads still make one refusal.
    LoadStreamReader reader;
    const std::uint8_t n = 'N', reason = 1;
    EXPECT_EQ(reader.admit(&n, 1).outcome, O::more);
    EXPECT_TRUE(reader.awaitingReason);
    const auto second = reader.admit(&reason, 1);
    EXPECT_EQ(second.outcome, O::refused);
    EXPECT_EQ(second.reason, 1);
}

TEST(LoadStreamReader, FramesInAnySplitGiveTheSameEvents) {
    const Bytes stream =
        concat({response(1, 0), block(131'072), response(2, 1024), block(1), response(0xFFFFFFFF, 17)});
    const std::string expected = "R1 B R2 B R4294967295 ";
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 16u, 17u, 4096u, 1u << 20})
        EXPECT_EQ(readAll(stream, chunk), expected) << chunk;
}

TEST(LoadStreamReader, ViolationsOfTheProbesFrames) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string events;
    };
    const std::vector<Case> cases = {
        {"block of 0", block(0), "!"},
        {"block of 131,073", block(131'073, false), "!"},
        {"unknown type", Bytes{'Z'}, "!"},
        {"the admission byte again", concat({response(5, 0), Bytes{'K'}}), "R5 !"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readAll(c.bytes, 1), c.events) << c.name;
        EXPECT_EQ(readAll(c.bytes, 1 << 20), c.events) << c.name;
    }
    auto tooLong = kestrava::LoadWire::responseHeader(9, 0, 1'048'577);
    EXPECT_EQ(readAll(Bytes(tooLong.begin(), tooLong.end()), 1), "!");
    auto longest = kestrava::LoadWire::responseHeader(9, 0, 1'048'576);
    EXPECT_EQ(readAll(Bytes(longest.begin(), longest.end()), 1), "");
}

TEST(LoadStreamReader, AFalseCallbackStopsAtOnce) {
    const Bytes stream = concat({response(1, 0), response(2, 0)});
    LoadStreamReader reader;
    Recorder sink;
    sink.stopAfter = 1;
    EXPECT_EQ(reader.feed(stream.data(), stream.size(), sink), LoadStreamReader::Result::stopped);
    EXPECT_EQ(sink.events, "R1 ");
}

}  // namespace
}  // namespace kestrava::load
