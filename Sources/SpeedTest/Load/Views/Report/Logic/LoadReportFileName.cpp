#include "SpeedTest/Load/Views/Report/Logic/LoadReportFileName.hpp"

#include <chrono>
#include <cstdio>

#include "Base/TextTrim.hpp"

namespace kestrava {

namespace {

std::string utcDate(LoadRunSummary::Date date) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

// Whole UTF-8 characters of `text` that fit `bytes`.
std::string cutToBytes(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string LoadReportFileName::make(const LoadRunSummary& run, const std::string& client) {
    const std::string source = trimSpacesAndTabs(client).empty() ? run.probe.displayName() : client;
    std::string name;
    for (const char c : source) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) continue;
        name += c == '/' ? '-' : c == ' ' ? '_' : c;
    }
    const std::string prefix = "Laudo_Bombardeio_";
    const std::string suffix = "_" + utcDate(run.date) + ".pdf";
    return prefix + cutToBytes(name, maxBytes - prefix.size() - suffix.size()) + suffix;
}

}  // namespace kestrava
