#include "Base/DecodingError.hpp"
#include "LanCore/Address/MACAddress.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

namespace kestrava {
namespace {

TEST(MACAddressTest, ParsesEveryAcceptedForm) {
    const MACAddress expected(std::array<std::uint8_t, 6>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
    for (const char* text : {"aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF", "aabb.ccdd.eeff", "AABBCCDDEEFF",
                             "  AA:BB:CC:DD:EE:FF\t", "AA::BB:CC:DD:EE:FF", "AA:BB-CC:DD-EE:FF", "aa.bb.cc.dd.ee.ff"}) {
        auto m = MACAddress::parse(text);
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(*m, expected) << text;
    }
    EXPECT_EQ(MACAddress::parse("A:B:C:D:E:F")->description(), "0A:0B:0C:0D:0E:0F");
}

TEST(MACAddressTest, RejectsMalformedTexts) {
    for (const char* text :
         {"AA:BB:CC:DD:EE", "AA:BB:CC:DD:EE:FF:00", "AA:BB:CC:DD:EE:GG", "AAA:BB:CC:DD:EE:F", "", "AABBCCDDEEF",
          "AABBCCDDEEFF0", "AA:BB:CC:DD:EE:FF\n", "AA BB CC DD EE FF", "::::::", "+:BB:CC:DD:EE:FF"}) {
        EXPECT_FALSE(MACAddress::parse(text)) << '"' << text << '"';
    }
}

TEST(MACAddressTest, FormsAndFlags) {
    const auto m = *MACAddress::parse("0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(m.description(), "0A:1B:2C:3D:4E:5F");
    EXPECT_EQ(m.hexString(), "0A1B2C3D4E5F");
    EXPECT_EQ(m.ouiPrefix(), "0A1B2C");

    const auto placeholder = *MACAddress::parse("02:00:00:00:00:00");
    EXPECT_TRUE(placeholder.isPrivacyPlaceholder());
    EXPECT_TRUE(placeholder.isLocallyAdministered());
    EXPECT_FALSE(placeholder.isMulticast());
    EXPECT_FALSE(placeholder.isZero());

    const auto zero = *MACAddress::parse("00:00:00:00:00:00");
    EXPECT_TRUE(zero.isZero());
    EXPECT_FALSE(zero.isPrivacyPlaceholder());
    const auto all = *MACAddress::parse("FF:FF:FF:FF:FF:FF");
    EXPECT_TRUE(all.isBroadcast());
    EXPECT_TRUE(all.isMulticast());
    EXPECT_FALSE(m.isBroadcast());
}

TEST(MACAddressTest, BuildsOnlyFromSixBytes) {
    const std::vector<std::uint8_t> six{1, 2, 3, 4, 5, 6}, five{1, 2, 3, 4, 5}, seven{1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(MACAddress::fromBytes(six));
    EXPECT_EQ(MACAddress::fromBytes(six)->description(), "01:02:03:04:05:06");
    EXPECT_FALSE(MACAddress::fromBytes(five));
    EXPECT_FALSE(MACAddress::fromBytes(seven));
    std::unordered_set<MACAddress> set{*MACAddress::fromBytes(six), *MACAddress::parse("010203040506")};
    EXPECT_EQ(set.size(), 1u);
}

TEST(MACAddressTest, JsonIsTheUpperCaseText) {
    const nlohmann::json j = *MACAddress::parse("aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(j.dump(), "\"AA:BB:CC:DD:EE:FF\"");
    EXPECT_EQ(j.get<MACAddress>(), *MACAddress::parse("AABBCCDDEEFF"));
    try {
        (void)nlohmann::json("zz").get<MACAddress>();
        FAIL() << "decoded an invalid address";
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "MAC inválido: zz");
    }
}

}  // namespace
}  // namespace kestrava
