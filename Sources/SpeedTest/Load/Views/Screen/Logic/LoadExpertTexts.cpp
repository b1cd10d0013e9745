#include "SpeedTest/Load/Views/Screen/Logic/LoadExpertTexts.hpp"

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadCount.hpp"

namespace kestrava {

namespace {

// Bytes a probe adds to every answer.
constexpr double answerOverhead = 17;

}  // namespace

std::string_view LoadExpertTexts::modeTooltip(bool active) {
    return active ? "O modo vale para o teste inteiro: pare para trocar." : "O que medir";
}

std::string LoadExpertTexts::caption(std::string_view title, std::string_view explanation) {
    std::string rest(explanation);
    if (!rest.empty() && rest[0] >= 'A' && rest[0] <= 'Z') {
        rest[0] = static_cast<char>(rest[0] - 'A' + 'a');
    } else if (rest.size() >= 2 && static_cast<unsigned char>(rest[0]) == 0xC3) {
        // The accented capitals of Latin-1 sit 0x20 below their small letters.
        const auto second = static_cast<unsigned char>(rest[1]);
        if (second >= 0x80 && second <= 0x9E && second != 0x97) rest[1] = static_cast<char>(second + 0x20);
    }
    return std::string(title) + ": " + rest;
}

std::string LoadExpertTexts::openRateItem(std::int64_t perSecond) { return Fmt::integer(perSecond) + " por segundo"; }

std::string LoadExpertTexts::holdCheckItem(std::int64_t seconds) { return std::to_string(seconds) + " s"; }

std::string LoadExpertTexts::requestRateItem(double perSecond) {
    return Fmt::number(perSecond, perSecond < 1 ? 1 : 0) + " por segundo";
}

std::optional<std::string> LoadExpertTexts::requestsTotal(const LoadSettings& s) {
    const double rate = static_cast<double>(s.connections) * s.requestsPerSecond;
    if (!(rate > 0)) return std::nullopt;
    const double mbps = rate * (static_cast<double>(s.responseBytes) + answerOverhead) * 8 / 1'000'000;
    return "No alvo: " + Fmt::integer(LoadCount::rounded(rate)) + " pedidos/s · ≈ " + Fmt::speed(mbps) +
           " de respostas";
}

std::string LoadExpertTexts::streamTotal(const LoadSettings& s) {
    if (s.streamKbps <= 0) return "Sem limite: as conexões dividem o que o link aguentar.";
    const double mbps = static_cast<double>(s.connections) * static_cast<double>(s.streamKbps) / 1000;
    std::string out = "No alvo: ≈ " + Fmt::speed(mbps) + " por sentido";
    if (s.streamDirection == load::LoadStreamDirection::both) out += " (nos dois)";
    return out;
}

std::vector<std::int64_t> LoadExpertTexts::sizeChoices(std::int64_t maximum) {
    std::vector<std::int64_t> out;
    for (const std::int64_t size : LoadSettings::sizeOptions)
        if (size == 0 || size <= maximum) out.push_back(size);
    return out;
}

}  // namespace kestrava
