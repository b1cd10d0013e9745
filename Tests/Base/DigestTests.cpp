#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Base64.hpp"
#include "Base/SHA256.hpp"

using namespace kestrava;

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// FIPS 180-4 examples and lengths around the padding boundaries (55, 56, 64 bytes).
TEST(SHA256, KnownVectors) {
    struct Case {
        std::string input, digest;
    };
    const std::vector<Case> cases{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(SHA256::hex(SHA256::of(c.input)), c.digest) << c.input.size();
}

TEST(SHA256, PiecesOfAnyLengthGiveTheDigestOfTheWhole) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text.push_back(static_cast<char>(i * 7));
    const auto whole = SHA256::of(text);
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        SHA256 h;
        for (std::size_t at = 0; at < text.size(); at += piece) h.update(bytesOf(text.substr(at, piece)));
        EXPECT_EQ(h.finish(), whole) << piece;
    }
}

// RFC 4648 section 10.
TEST(Base64, RFCVectors) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Base64::encode(bytesOf(in)), out) << in;
        EXPECT_EQ(Base64::encodedLength(in.size()), out.size()) << in;
    }
}
