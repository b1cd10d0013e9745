#include <gtest/gtest.h>

#include "ProbeServer/Protocol/LoadAddressPolicy.hpp"
#include "ProbeServer/Protocol/LoadHello.hpp"
#include "ProbeServer/Protocol/LoadWire.hpp"

using namespace kestrava;

TEST(LoadHello, ParsesExactlyTwentyBytes) {
    const LoadHello hello{SessionToken{1, 2}, 0xDEADBEEF};
    const Bytes wire = hello.bytes();
    const Bytes expected{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(LoadHello::parse(wire), hello);
    EXPECT_FALSE(LoadHello::parse(ByteView(wire.data(), 19)));
    Bytes longer = wire;
    longer.push_back('D');
    EXPECT_FALSE(LoadHello::parse(longer));
    EXPECT_FALSE(LoadHello::parse(ByteView()));
}

TEST(LoadWire, AdmissionAndStreamBytes) {
    EXPECT_EQ(LoadWire::refusal(LoadRefusal::noRun), (std::array<std::uint8_t, 2>{'N', 1}));
    EXPECT_EQ(LoadWire::refusal(LoadRefusal::full), (std::array<std::uint8_t, 2>{'N', 2}));
    EXPECT_EQ(LoadWire::refusal(LoadRefusal::forbidden), (std::array<std::uint8_t, 2>{'N', 3}));
    for (std::uint8_t t : {'D', 'U', 'Q', 'H', 'X'}) EXPECT_TRUE(LoadWire::isClientType(t)) << t;
    for (std::uint8_t t : {'R', 'B', 'K', 'N', 'd', '\0'}) EXPECT_FALSE(LoadWire::isClientType(t)) << t;

    EXPECT_TRUE(LoadWire::acceptsResponseLength(0));
    EXPECT_TRUE(LoadWire::acceptsResponseLength(1'048'576));
    EXPECT_FALSE(LoadWire::acceptsResponseLength(1'048'577));
    EXPECT_FALSE(LoadWire::acceptsUploadLength(0));
    EXPECT_TRUE(LoadWire::acceptsUploadLength(1));
    EXPECT_TRUE(LoadWire::acceptsUploadLength(1'048'576));
    EXPECT_FALSE(LoadWire::acceptsUploadLength(1'048'577));

    // A 'Q' of length 0 is answered with a bare 17-byte 'R'.
    const auto r = LoadWire::responseHeader(0x01020304, 0x1112131415161718ull, 0);
    const std::array<std::uint8_t, 17> expected{'R',  1,    2,    3,    4, 0x11, 0x12, 0x13, 0x14,
                                                0x15, 0x16, 0x17, 0x18, 0, 0,    0,    0};
    EXPECT_EQ(r, expected);
    EXPECT_EQ(LoadWire::blockHeader(131'072), (std::array<std::uint8_t, 5>{'B', 0, 2, 0, 0}));
}

TEST(LoadAddressPolicy, LocalRangesOnly) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"192.168.1.20", true},   {"10.0.0.1", true},        {"10.255.255.255", true},   {"172.16.0.1", true},
        {"172.31.255.254", true}, {"169.254.10.1", true},    {"127.0.0.1", true},        {"127.255.0.9", true},
        {"172.32.0.1", false},    {"172.15.255.255", false}, {"100.64.0.1", false},      {"11.0.0.1", false},
        {"8.8.8.8", false},       {"0.0.0.0", false},        {"255.255.255.255", false}, {"169.253.1.1", false},
        {"224.0.0.1", false},     {"192.169.0.1", false},
    };
    for (const auto& c : cases) {
        const auto address = IPv4Address::parse(c.address);
        ASSERT_TRUE(address) << c.address;
        EXPECT_EQ(LoadAddressPolicy::allows(*address), c.allowed) << c.address;
    }
}
