#include "SpeedTest/Statistics/BufferbloatGrade.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "Base/DecodingError.hpp"

namespace kestrava {

namespace {

struct Row {
    std::string_view raw;
    std::string_view meaning;
};

constexpr std::array<Row, 6> rows{{
    {"A+", "a latência quase não muda com a rede ocupada"},
    {"A", "aumento pequeno; chamadas de vídeo e jogos seguem bem"},
    {"B", "aumento perceptível; jogos e chamadas podem oscilar com a rede ocupada"},
    {"C", "aumento grande; chamadas e jogos sofrem durante downloads e uploads"},
    {"D", "aumento muito grande; a rede fica lenta para tudo quando ocupada"},
    {"F", "a latência explode sob carga (fila excessiva no roteador ou no provedor)"},
}};

}  // namespace

BufferbloatGrade BufferbloatGrade::fromIncrease(double increaseMs) noexcept {
    if (increaseMs >= 400) return f;
    if (increaseMs >= 200) return d;
    if (increaseMs >= 60) return c;
    if (increaseMs >= 30) return b;
    if (increaseMs >= 5) return a;
    return aPlus;
}

std::optional<BufferbloatGrade> BufferbloatGrade::fromRawValue(std::string_view text) noexcept {
    for (Case c : allCases)
        if (rows[c].raw == text) return BufferbloatGrade(c);
    return std::nullopt;
}

std::string_view BufferbloatGrade::rawValue() const noexcept { return rows[case_].raw; }

std::string_view BufferbloatGrade::meaning() const noexcept { return rows[case_].meaning; }

Quality BufferbloatGrade::quality() const noexcept {
    switch (case_) {
    case aPlus: return Quality::excellent;
    case a: return Quality::good;
    case b: return Quality::fair;
    case c: return Quality::poor;
    case d:
    case f: return Quality::critical;
    }
    return Quality::critical;
}

std::string_view BufferbloatGrade::scaleText() noexcept {
    return "A+ < 5 ms \u00B7 A < 30 ms \u00B7 B < 60 ms \u00B7 C < 200 ms \u00B7 D < 400 ms \u00B7 F \u2265 400 ms";
}

std::string_view BufferbloatGrade::source() noexcept {
    return "Fonte: escala do Waveform Bufferbloat Test (www.waveform.com/tools/bufferbloat)";
}

void to_json(nlohmann::json& j, const BufferbloatGrade& grade) { j = std::string(grade.rawValue()); }

void from_json(const nlohmann::json& j, BufferbloatGrade& grade) {
    if (!j.is_string()) throw DecodingError("Nota de bufferbloat inválida: " + j.dump());
    auto parsed = BufferbloatGrade::fromRawValue(j.get_ref<const std::string&>());
    if (!parsed) throw DecodingError("Nota de bufferbloat inválida: " + j.get<std::string>());
    grade = *parsed;
}

}  // namespace kestrava
