#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "ProbeServer/Protocol/JSON.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

// "%.*f", then trailing zeros and point dropped, "-0" as "0", and "0" for
// what JSON cannot hold.
std::string printfNumber(double value, int decimals) {
    if (!std::isfinite(value)) return "0";
    const int d = std::clamp(decimals, 0, 9);
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof(buffer), "%.*f", d, value);
    FUZZ_CHECK(n > 0 && static_cast<std::size_t>(n) < sizeof(buffer));
    std::string text(buffer, static_cast<std::size_t>(n));
    if (d > 0) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

std::string printfString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

double someDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return in.ConsumeFloatingPoint<double>();
    case 1: return in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    case 2: return static_cast<double>(in.ConsumeIntegral<std::int32_t>()) / 1000.0;
    case 3: {
        // Any bit pattern: NaN, infinities, subnormals, -0.
        const auto bits = in.ConsumeIntegral<std::uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof(d));
        return d;
    }
    default: return in.ConsumeFloatingPointInRange<double>(-1.0, 1.0);
    }
}

// One value, built for the writer and written by printf at the same time.
// `valid` turns false when some text is not UTF-8 (it then cannot be read back).
JSON build(FuzzedDataProvider& in, std::string& reference, bool& valid, int depth) {
    const int kind = in.ConsumeIntegralInRange<int>(0, depth > 6 ? 5 : 7);
    switch (kind) {
    case 0: {
        std::string s = in.ConsumeRandomLengthString(40);
        try {
            (void)nlohmann::json(s).dump();
        } catch (const nlohmann::json::exception&) {
            valid = false;
        }
        reference += printfString(s);
        return JSON::string(std::move(s));
    }
    case 1: {
        const auto v = in.ConsumeIntegral<std::int64_t>();
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%" PRId64, v);
        reference += buffer;
        return JSON::integer(v);
    }
    case 2: {
        const auto v = in.ConsumeIntegral<std::uint64_t>();
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%" PRIu64, v);
        reference += buffer;
        return JSON::uinteger(v);
    }
    case 3: {
        const double v = someDouble(in);
        const int decimals = in.ConsumeIntegralInRange<int>(-3, 12);
        reference += printfNumber(v, decimals);
        FUZZ_CHECK(JSON::format(v, decimals) == printfNumber(v, decimals));
        return JSON::number(v, decimals);
    }
    case 4: {
        const bool v = in.ConsumeBool();
        reference += v ? "true" : "false";
        return JSON::boolean(v);
    }
    case 5: reference += "null"; return JSON::null();
    case 6: {
        JSON::Array items;
        reference += '[';
        const int n = in.ConsumeIntegralInRange<int>(0, 5);
        for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) {
            if (i > 0) reference += ',';
            items.push_back(build(in, reference, valid, depth + 1));
        }
        reference += ']';
        return JSON::array(std::move(items));
    }
    default: {
        JSON::Object members;
        reference += '{';
        const int n = in.ConsumeIntegralInRange<int>(0, 5);
        for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) {
            if (i > 0) reference += ',';
            // Short keys, so that duplicates happen.
            std::string key = in.ConsumeRandomLengthString(3);
            try {
                (void)nlohmann::json(key).dump();
            } catch (const nlohmann::json::exception&) {
                valid = false;
            }
            reference += printfString(key);
            reference += ':';
            JSON value = build(in, reference, valid, depth + 1);
            members.emplace_back(std::move(key), std::move(value));
        }
        reference += '}';
        return JSON::object(std::move(members));
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::string reference;
    bool valid = true;
    const JSON value = build(in, reference, valid, 0);

    const std::string text = value.text();
    FUZZ_CHECK(text == reference);
    Bytes bytes;
    value.write(bytes);
    FUZZ_CHECK(std::string(bytes.begin(), bytes.end()) == text);

    // Whatever the probe writes, a client reads.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(parsed.is_discarded() == !valid);
    return 0;
}
