#include "SpeedTest/Results/Uuid.hpp"

#include <nlohmann/json.hpp>
#include <random>

#include "Base/DecodingError.hpp"

namespace kestrava {

namespace {

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Uuid Uuid::random() {
    thread_local std::mt19937_64 generator{[] {
        std::random_device rd;
        std::seed_seq seed{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seed);
    }()};
    Uuid id;
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t v = generator();
        for (int k = 0; k < 8; ++k)
            id.bytes[static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(v >> (k * 8));
    }
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) noexcept {
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id.bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return id;
}

std::string Uuid::description() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

void to_json(nlohmann::json& j, const Uuid& id) { j = id.description(); }

void from_json(const nlohmann::json& j, Uuid& id) {
    auto parsed = j.is_string() ? Uuid::parse(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw DecodingError("Identificador inválido: " + j.dump());
    id = *parsed;
}

}  // namespace kestrava
