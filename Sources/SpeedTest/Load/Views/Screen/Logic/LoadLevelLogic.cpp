#include "SpeedTest/Load/Views/Screen/Logic/LoadLevelLogic.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadCount.hpp"

namespace kestrava {

namespace {

// First code points of the decimal digit runs of other scripts that users
// may plausibly type; such digits count as numeric but do not parse.
constexpr std::array<char32_t, 22> otherDigitZeros{0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66,
                                                   0x0BE6, 0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20,
                                                   0x1040, 0x17E0, 0x1810, 0x1946, 0x19D0, 0xFF10};

bool isOtherNumeric(char32_t cp) {
    if (cp == 0xB2 || cp == 0xB3 || cp == 0xB9 || (cp >= 0xBC && cp <= 0xBE)) return true;
    if ((cp >= 0x2070 && cp <= 0x2089) || (cp >= 0x2150 && cp <= 0x2189) || (cp >= 0x2460 && cp <= 0x249B)) return true;
    return std::any_of(otherDigitZeros.begin(), otherDigitZeros.end(),
                       [cp](char32_t zero) { return cp >= zero && cp <= zero + 9; });
}

// Decodes one UTF-8 code point at i and advances i; a broken byte counts as
// one code point of its own.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t cp = lead;
    if (lead >= 0xF0) {
        length = 4;
        cp = lead & 0x07U;
    } else if (lead >= 0xE0) {
        length = 3;
        cp = lead & 0x0FU;
    } else if (lead >= 0xC0) {
        length = 2;
        cp = lead & 0x1FU;
    }
    if (length == 1 || i + length > text.size()) {
        ++i;
        return lead;
    }
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6U) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    i += length;
    return cp;
}

}  // namespace

std::int64_t LoadLevelLogic::valueAt(double position, double upper) {
    const double top = std::max(0.0, upper);
    const double v = std::exp(std::log(top + 1) * std::clamp(position, 0.0, 1.0)) - 1;
    double step = 100;
    if (v < 20)
        step = 1;
    else if (v < 200)
        step = 5;
    else if (v < 1000)
        step = 10;
    else if (v < 5000)
        step = 50;
    const double rounded = std::min(std::round(v / step) * step, top);
    if (!(rounded > 0)) return 0;
    return static_cast<std::int64_t>(rounded);
}

double LoadLevelLogic::sliderPosition(std::int64_t level, std::int64_t upper) {
    if (level < 1 || upper < 2) return 0;
    return std::min(std::log(static_cast<double>(level) + 1) / std::log(static_cast<double>(upper) + 1), 1.0);
}

std::optional<std::int64_t> LoadLevelLogic::parseEntry(std::string_view text) {
    std::string digits;
    bool foreign = false;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        if (cp >= U'0' && cp <= U'9')
            digits.push_back(static_cast<char>(cp));
        else if (isOtherNumeric(cp))
            foreign = true;
    }
    if (digits.empty() || foreign) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string LoadLevelLogic::commitText(std::string_view text, const std::function<void(std::int64_t)>& setLevel,
                                       const std::function<std::int64_t()>& storedLevel) {
    if (const auto value = parseEntry(text)) setLevel(*value);
    return Fmt::integer(storedLevel());
}

std::string LoadLevelLogic::stepLabel(std::int64_t amount) {
    if (amount >= 1) return "+" + Fmt::integer(amount);
    // Negating the smallest value would overflow; no step is that large.
    const std::int64_t magnitude = amount == INT64_MIN ? INT64_MAX : -amount;
    return std::string(Fmt::minus) + Fmt::integer(magnitude);
}

bool LoadLevelLogic::stepEnabled(std::int64_t amount, std::int64_t level, std::int64_t upper) {
    return amount < 0 ? level > 0 : level < upper;
}

std::string_view LoadLevelLogic::title(LoadModeChoice mode) { return mode == LoadModeChoice::churn ? "Ritmo" : "Alvo"; }

std::string_view LoadLevelLogic::unit(LoadModeChoice mode) {
    return mode == LoadModeChoice::churn ? "conexões/s" : "conexões";
}

std::string LoadLevelLogic::reachedText(LoadModeChoice mode, const LoadSample& sample) {
    if (mode == LoadModeChoice::churn) return "agora: " + Fmt::integer(LoadCount::rounded(sample.attempts)) + "/s";
    return "abertas agora: " + Fmt::integer(sample.active);
}

std::string LoadLevelLogic::limitText(LoadModeChoice mode, std::int64_t upper, std::optional<std::int64_t> probeMax,
                                      std::int64_t localMax) {
    if (mode == LoadModeChoice::churn) return Fmt::integer(upper) + "/s";
    return Fmt::integer(upper) + " (" + std::string(limitSource(probeMax, localMax)) + ")";
}

std::string_view LoadLevelLogic::limitSource(std::optional<std::int64_t> probeMax, std::int64_t localMax) {
    return probeMax.has_value() && *probeMax < localMax ? "limite do Probe" : "limite deste computador";
}

int LoadLevelLogic::fieldWidth(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        nextCodePoint(text, i);
        ++count;
    }
    return static_cast<int>(std::max<std::size_t>(2, std::min<std::size_t>(count, 64))) * 24 + 10;
}

}  // namespace kestrava
