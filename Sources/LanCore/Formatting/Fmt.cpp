#include "LanCore/Formatting/Fmt.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace kestrava {

namespace {

constexpr int kMaxDecimals = 20;

std::string plainInteger(std::int64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

std::string twoDigits(long long value) {
    std::string s = plainInteger(value);
    return s.size() < 2 ? "0" + s : s;
}

// "1234567" -> "1.234.567".
std::string grouped(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits.substr(0, lead));
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out += '.';
        out.append(digits.substr(i, 3));
    }
    return out;
}

// Rounds |value| to `decimals` places on its shortest decimal text, halves to
// even. Returns integer digits and fraction digits.
std::pair<std::string, std::string> roundedDigits(double magnitude, int decimals) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exp = text.substr(e + 1);
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);

    // digits[0 .. point) is the integer part.
    long point = exponent + 1;
    if (point <= 0) {
        digits.insert(0, static_cast<std::size_t>(1 - point), '0');
        point = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(point) + static_cast<std::size_t>(decimals);
    if (digits.size() < keep) digits.append(keep - digits.size(), '0');

    if (digits.size() > keep) {
        const char first = digits[keep];
        const bool restNonZero = digits.find_first_not_of('0', keep + 1) != std::string::npos;
        const bool previousOdd = (digits[keep - 1] - '0') % 2 == 1;
        const bool up = first > '5' || (first == '5' && (restNonZero || previousOdd));
        digits.resize(keep);
        if (up) {
            std::size_t i = keep;
            while (i > 0) {
                --i;
                if (digits[i] == '9') {
                    digits[i] = '0';
                } else {
                    ++digits[i];
                    break;
                }
                if (i == 0) {
                    digits.insert(digits.begin(), '1');
                    ++point;
                }
            }
        }
    }
    std::string integerPart = digits.substr(0, static_cast<std::size_t>(point));
    std::string fraction = digits.substr(static_cast<std::size_t>(point));
    const std::size_t nonZero = integerPart.find_first_not_of('0');
    integerPart = nonZero == std::string::npos ? "0" : integerPart.substr(nonZero);
    return {integerPart, fraction};
}

std::string suffixed(std::optional<double> value, int decimals, std::string_view suffix) {
    if (!value || !std::isfinite(*value)) return std::string(Fmt::missing);
    return Fmt::number(*value, decimals) + std::string(suffix);
}

std::tm localTime(Fmt::Date date) {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::string Fmt::number(double value, int decimals) {
    if (!std::isfinite(value)) return std::string(missing);
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    auto [integerPart, fraction] = roundedDigits(std::fabs(value), decimals);
    std::string out;
    // A negative value keeps its sign even when it rounds to zero ("−0,0"); a
    // zero, negative zero included, has none.
    if (value < 0) out += minus;
    out += grouped(integerPart);
    if (decimals > 0) {
        out += ',';
        out += fraction;
    }
    return out;
}

std::string Fmt::integer(std::int64_t value) {
    std::string digits = plainInteger(value);
    if (value < 0) return "-" + grouped(std::string_view(digits).substr(1));
    return grouped(digits);
}

std::pair<std::string, std::string> Fmt::speedParts(double v) {
    const std::string mbps(Unit::mbps), gbps(Unit::gbps);
    if (std::isnan(v) || std::isinf(v) || v < 0) return {std::string(missing), mbps};
    if (v == 0) return {"0", mbps};
    if (v >= 9950) return {number(v / 1000, 1), gbps};
    if (v >= 995) return {number(v / 1000, 2), gbps};
    if (v >= 100) return {number(v, 0), mbps};
    if (v >= 10) return {number(v, 1), mbps};
    if (v >= 1) return {number(v, 2), mbps};
    return {number(v * 1000, 0), std::string(Unit::kbps)};
}

std::string Fmt::speed(std::optional<double> mbps) {
    if (!mbps) return std::string(missing);
    auto [value, unit] = speedParts(*mbps);
    return value + " " + unit;
}

std::string Fmt::linkSpeed(std::optional<std::uint64_t> bitsPerSecond) {
    if (!bitsPerSecond || *bitsPerSecond == 0) return std::string(missing);
    double m = static_cast<double>(*bitsPerSecond) / 1'000'000.0;
    std::string_view unit = Unit::mbps;
    if (m >= 1000) {
        m /= 1000;
        unit = Unit::gbps;
    }
    std::string value;
    if (m == std::round(m) && m < 9.2e18) {
        value = plainInteger(static_cast<std::int64_t>(m));
    } else {
        value = number(m, 1);
    }
    return value + " " + std::string(unit);
}

std::string Fmt::msValue(double milliseconds) {
    if (milliseconds < 1) return number(milliseconds, 2);
    if (milliseconds < 10) return number(milliseconds, 1);
    return number(milliseconds, 0);
}

std::string Fmt::ms(std::optional<double> milliseconds) {
    if (!milliseconds || !std::isfinite(*milliseconds)) return std::string(missing);
    return msValue(*milliseconds) + " " + std::string(Unit::ms);
}

std::string Fmt::percent(std::optional<double> value, int decimals) { return suffixed(value, decimals, "%"); }
std::string Fmt::dBm(std::optional<double> value, int decimals) {
    return suffixed(value, decimals, " " + std::string(Unit::dBm));
}
std::string Fmt::dB(std::optional<double> value, int decimals) {
    return suffixed(value, decimals, " " + std::string(Unit::dB));
}

std::string Fmt::duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return std::string(missing);
    const std::string s = " " + std::string(Unit::s), min = " " + std::string(Unit::min);
    if (seconds < 60) return number(seconds, seconds < 10 ? 1 : 0) + s;
    // Whole seconds, halves away from zero; far beyond any real run the count is capped.
    const double capped = std::min(seconds, 9.0e18);
    const long long total = std::llround(capped);
    if (total < 3600) return plainInteger(total / 60) + min + " " + twoDigits(total % 60) + s;
    return plainInteger(total / 3600) + " " + std::string(Unit::h) + " " + twoDigits((total % 3600) / 60) + min;
}

std::string Fmt::seconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return std::string(missing);
    const bool whole = std::nearbyint(seconds * 10) == std::nearbyint(seconds) * 10;
    return number(seconds, whole ? 0 : 1) + " " + std::string(Unit::s);
}

std::string Fmt::bytes(std::uint64_t count) {
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    count = std::min(count, limit);
    if (count < 1000)
        return plainInteger(static_cast<std::int64_t>(count)) + " " +
               std::string(count == 1 ? Unit::byte : Unit::bytes);
    static constexpr auto units = Unit::sizes;
    // Fraction digits by size: none for kB, one for MB, two from GB on; trailing zeros dropped.
    static constexpr std::array<int, units.size()> digits{0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(count) / 1000.0;
    std::size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    auto rounded = roundedDigits(value, digits[unit]);
    // Rounding may reach the next unit: 999,999 bytes show as 1 MB, not 1.000 kB.
    if (rounded.first.size() > 3 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
        rounded = roundedDigits(value, digits[unit]);
    }
    auto& [integerPart, fraction] = rounded;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = grouped(integerPart);
    if (!fraction.empty()) text += "," + fraction;
    return text + " " + std::string(units[unit]);
}

std::string Fmt::dateTime(Date date) {
    const std::tm tm = localTime(date);
    return twoDigits(tm.tm_mday) + "/" + twoDigits(tm.tm_mon + 1) + "/" + plainInteger(tm.tm_year + 1900) + " " +
           twoDigits(tm.tm_hour) + ":" + twoDigits(tm.tm_min);
}

std::string Fmt::time(Date date) {
    const std::tm tm = localTime(date);
    return twoDigits(tm.tm_hour) + ":" + twoDigits(tm.tm_min) + ":" + twoDigits(tm.tm_sec);
}

std::string Fmt::relative(Date date, Date now) {
    const double age = std::chrono::duration<double>(now - date).count();
    if (age < 10) return "agora";
    if (age < 60) return "há " + plainInteger(static_cast<std::int64_t>(age)) + " s";
    if (age < 3600) return "há " + plainInteger(static_cast<std::int64_t>(age / 60)) + " min";
    if (age < 86400) return "há " + plainInteger(static_cast<std::int64_t>(age / 3600)) + " h";
    return dateTime(date);
}

}  // namespace kestrava
