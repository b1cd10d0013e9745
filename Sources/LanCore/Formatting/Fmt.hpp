#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrava {

// The pt_BR formatters through which every figure reaches a person: decimal
// comma, "." between thousands, U+2212 for negatives, "—" for a missing value.
// Formatting is done by hand, so the process locale never changes a text.
struct Fmt {
    Fmt() = delete;

    static constexpr std::string_view locale = "pt_BR";
    static constexpr std::string_view minus = "\xE2\x88\x92";    // U+2212
    static constexpr std::string_view missing = "\xE2\x80\x94";  // U+2014

    using Date = std::chrono::system_clock::time_point;

    // The unit words written after a figure, one space apart ("94,3 Mbps",
    // "15 kB", "1 min 05 s"). A text that keeps a figure on the line of its
    // unit reads them here, so the two never spell one differently.
    struct Unit {
        static constexpr std::string_view kbps = "Kbps";
        static constexpr std::string_view mbps = "Mbps";
        static constexpr std::string_view gbps = "Gbps";
        static constexpr std::string_view ms = "ms";
        static constexpr std::string_view s = "s";
        static constexpr std::string_view min = "min";
        static constexpr std::string_view h = "h";
        static constexpr std::string_view dBm = "dBm";
        static constexpr std::string_view dB = "dB";
        static constexpr std::string_view byte = "byte";
        static constexpr std::string_view bytes = "bytes";
        // Powers of 1000 from kilo on.
        static constexpr std::array<std::string_view, 6> sizes{"kB", "MB", "GB", "TB", "PB", "EB"};
        static constexpr std::array<std::string_view, 17> all{kbps,     mbps,     gbps,     ms,       s,       min,
                                                              h,        dBm,      dB,       byte,     bytes,   sizes[0],
                                                              sizes[1], sizes[2], sizes[3], sizes[4], sizes[5]};
    };

    // Exactly `decimals` fraction digits, halves to even on the shortest
    // decimal text of the double (0.125 -> "0,12", 0.135 -> "0,14"). A value
    // that is not finite prints "—"; a negative value that rounds to zero keeps
    // its sign ("−0,00"), a negative zero has none.
    static std::string number(double value, int decimals);
    // Grouped integer; a negative keeps the plain hyphen.
    static std::string integer(std::int64_t value);

    // (value text, unit): "—"/"0"/Kbps/Mbps/Gbps by size.
    static std::pair<std::string, std::string> speedParts(double mbps);
    // "94,3 Mbps"; a missing value "—".
    static std::string speed(std::optional<double> mbps);
    // "1 Gbps", "2,5 Gbps", "100 Mbps"; missing or 0 "—".
    static std::string linkSpeed(std::optional<std::uint64_t> bitsPerSecond);
    // Below 1 with 2 decimals, below 10 with 1, else none; no unit.
    static std::string msValue(double milliseconds);
    // msValue + " ms"; missing or not finite "—".
    static std::string ms(std::optional<double> milliseconds);
    // "12,5%" (the value is already in percent).
    static std::string percent(std::optional<double> value, int decimals = 1);
    static std::string dBm(std::optional<double> value, int decimals = 0);
    static std::string dB(std::optional<double> value, int decimals = 0);
    // "7,5 s", "42 s", "1 min 05 s", "2 h 03 min"; negative or not finite "—".
    static std::string duration(double seconds);
    // A configured time in log lines: "3 s", "0,5 s", "2,5 s" (whole seconds
    // without decimals, else one); negative or not finite "—".
    static std::string seconds(double seconds);
    // Decimal units (powers of 1000): "0 bytes", "1 byte", "532 bytes",
    // "15 kB", "1,5 MB", "2,35 GB".
    static std::string bytes(std::uint64_t count);
    // "25/12/2025 18:52" in the local time zone.
    static std::string dateTime(Date date);
    // "18:52:07" in the local time zone.
    static std::string time(Date date);
    // "agora", "há 12 s", "há 5 min", "há 3 h", then dateTime.
    static std::string relative(Date date, Date now);
};

}  // namespace kestrava
