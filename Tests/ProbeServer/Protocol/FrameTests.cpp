#include <gtest/gtest.h>
#include <random>

#include "ProbeServer/Protocol/ControlFrame.hpp"
#include "ProbeServer/Protocol/DataHello.hpp"
#include "ProbeServer/Protocol/FrameDecoder.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"

using namespace kestrava;

namespace {

Bytes header(std::uint32_t length) {
    Bytes out;
    BigEndian::append(out, length);
    return out;
}

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

TEST(KVTPConstants, PreambleAndTags) {
    EXPECT_EQ(std::string(KVTPServer::preamble.begin(), KVTPServer::preamble.end()), "KVTP/1\r\n");
    EXPECT_EQ(KVTPServer::openingLength, 9u);
    EXPECT_EQ(KVTPServer::defaultPort, 47474);
    EXPECT_TRUE(KVTPServer::isConnectionType('C'));
    EXPECT_TRUE(KVTPServer::isConnectionType('D'));
    EXPECT_TRUE(KVTPServer::isConnectionType('L'));
    EXPECT_FALSE(KVTPServer::isConnectionType('X'));
    EXPECT_FALSE(KVTPServer::isConnectionType('c'));
    EXPECT_EQ(std::string(KVTPServer::Magic::testBytes.begin(), KVTPServer::Magic::testBytes.end()), "KVQU");
    EXPECT_TRUE(KVTPServer::Limits::udpRateMbps.contains(0.1));
    EXPECT_TRUE(KVTPServer::Limits::udpRateMbps.contains(1000));
    EXPECT_FALSE(KVTPServer::Limits::udpRateMbps.contains(1000.0001));
}

TEST(SessionToken, TextAndWireForm) {
    const SessionToken token{1, 2};
    EXPECT_EQ(token.description(), "00000000000000010000000000000002");
    const auto bytes = token.bytes();
    const std::array<std::uint8_t, 16> expected{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(SessionToken::load(bytes.data()), token);

    const SessionToken top{0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};
    EXPECT_EQ(top.description(), "8000000000000000ffffffffffffffff");
    EXPECT_EQ(SessionToken::load(top.bytes().data()), top);
}

TEST(SessionToken, RandomTokensDiffer) {
    const SessionToken a = SessionToken::random();
    const SessionToken b = SessionToken::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.description().size(), 32u);
}

TEST(DataHello, ParsesExactlyNineteenBytes) {
    const DataHello hello{SessionToken{0x0102030405060708ull, 0x1112131415161718ull}, DataDirection::upload, 0xABCD};
    const Bytes wire = hello.bytes();
    ASSERT_EQ(wire.size(), 19u);
    const Bytes expected{1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 1, 0xAB, 0xCD};
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(DataHello::parse(wire), hello);

    Bytes download = wire;
    download[16] = 0;
    ASSERT_TRUE(DataHello::parse(download));
    EXPECT_EQ(DataHello::parse(download)->direction, DataDirection::download);

    Bytes badDirection = wire;
    badDirection[16] = 2;
    EXPECT_FALSE(DataHello::parse(badDirection));
    EXPECT_FALSE(DataHello::parse(ByteView(wire.data(), 18)));
    Bytes longer = wire;
    longer.push_back(0);
    EXPECT_FALSE(DataHello::parse(longer));
    EXPECT_FALSE(DataHello::parse(ByteView()));
}

TEST(ControlFrame, HeaderIsTheBigEndianLength) {
    const Bytes frame = ControlFrame::encode(textBytes("0123456789"));
    ASSERT_EQ(frame.size(), 14u);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 0);
    EXPECT_EQ(frame[2], 0);
    EXPECT_EQ(frame[3], 10);
    EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), "0123456789");
}

TEST(FrameDecoder, ConcatenatedFramesSplitAtRandomPointsComeOutInOrder) {
    std::mt19937 random(7);
    std::vector<Bytes> bodies;
    Bytes stream;
    for (int i = 0; i < 300; ++i) {
        // Mostly small, a few at the limit.
        std::size_t size = (i % 50 == 49) ? ControlFrame::maxBodySize : 1 + random() % 3000;
        Bytes body(size);
        for (auto& b : body) b = static_cast<std::uint8_t>(random());
        const Bytes frame = ControlFrame::encode(body);
        stream.insert(stream.end(), frame.begin(), frame.end());
        bodies.push_back(std::move(body));
    }
    for (int round = 0; round < 5; ++round) {
        FrameDecoder decoder;
        std::vector<Bytes> out;
        std::size_t at = 0;
        while (at < stream.size()) {
            // Pieces from 1 byte to a full read chunk.
            std::size_t piece = round == 0 ? 1 : 1 + random() % FrameDecoder::readChunk;
            piece = std::min(piece, stream.size() - at);
            decoder.append(stream.data() + at, piece);
            at += piece;
            while (auto body = decoder.next()) out.push_back(std::move(*body));
        }
        EXPECT_EQ(decoder.pending(), 0u);
        ASSERT_EQ(out.size(), bodies.size()) << "round " << round;
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], bodies[i]) << "frame " << i;
    }
}

TEST(FrameDecoder, TwoFramesInOneReadAndOneFrameOverManyReads) {
    FrameDecoder decoder;
    Bytes both = ControlFrame::encode(textBytes("{\"a\":1}"));
    const Bytes second = ControlFrame::encode(textBytes("{}"));
    both.insert(both.end(), second.begin(), second.end());
    decoder.append(both);
    EXPECT_EQ(decoder.next(), textBytes("{\"a\":1}"));
    EXPECT_EQ(decoder.next(), textBytes("{}"));
    EXPECT_EQ(decoder.next(), std::nullopt);

    const Bytes frame = ControlFrame::encode(textBytes("{\"type\":\"info\"}"));
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        decoder.append(&frame[i], 1);
        EXPECT_EQ(decoder.next(), std::nullopt);
    }
    decoder.append(&frame.back(), 1);
    EXPECT_EQ(decoder.next(), textBytes("{\"type\":\"info\"}"));
}

TEST(FrameDecoder, BadLengthsEndTheReading) {
    struct Case {
        std::uint32_t length;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {0, false, "Mensagem de 0 bytes: o limite é 64 KiB (e não pode ser vazia)."},
        {65537, false, "Mensagem de 65537 bytes: o limite é 64 KiB (e não pode ser vazia)."},
        {4294967295u, false, "Mensagem de 4294967295 bytes: o limite é 64 KiB (e não pode ser vazia)."},
        {65536, true, ""},
        {1, true, ""},
    };
    for (const auto& c : cases) {
        FrameDecoder decoder;
        decoder.append(header(c.length));
        if (c.accepted) {
            EXPECT_EQ(decoder.next(), std::nullopt) << c.length;
            decoder.append(Bytes(c.length, 'x'));
            auto body = decoder.next();
            ASSERT_TRUE(body) << c.length;
            EXPECT_EQ(body->size(), c.length);
            continue;
        }
        try {
            decoder.next();
            ADD_FAILURE() << "accepted " << c.length;
        } catch (const FrameDecoder::Failure& failure) {
            EXPECT_EQ(failure.badLength(), c.length);
            EXPECT_STREQ(failure.what(), c.message);
        }
        // Sticky: the connection is not read any further.
        decoder.append(ControlFrame::encode(textBytes("{}")));
        EXPECT_THROW(decoder.next(), FrameDecoder::Failure);
    }
}

TEST(FrameDecoder, AFrameAfterAGoodOneStillFailsInOrder) {
    FrameDecoder decoder;
    Bytes stream = ControlFrame::encode(textBytes("{}"));
    const Bytes bad = header(0);
    stream.insert(stream.end(), bad.begin(), bad.end());
    decoder.append(stream);
    EXPECT_EQ(decoder.next(), textBytes("{}"));
    EXPECT_THROW(decoder.next(), FrameDecoder::Failure);
}
