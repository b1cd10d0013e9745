#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kestrava {

// The load test's small texts, shared by the settings, the load path and the
// analysis.
struct LoadFormat {
    LoadFormat() = delete;

    // Grouped: 12.345.
    static std::string count(std::int64_t n);
    // "a", "a e b", "a, b e c".
    static std::string list(const std::vector<std::string>& items);
    // One decimal below 1, none from 1 on.
    static std::string rate(double perSecond);
    // "vazia", "512 B", "4 kB", "1 MB" (truncated, no grouping).
    static std::string bytes(std::int64_t n);
    // "sem limite", "999 kbit/s", "1 Mbit/s", "1,5 Mbit/s".
    static std::string kbps(std::int64_t n);
    // "24 h (máximo)", "45 min", "1 h", "1 h 30 min".
    static std::string duration(std::int64_t minutes);
    // The first letter in upper case (ASCII and the accented Latin ones).
    static std::string upperFirst(std::string text);
};

}  // namespace kestrava
