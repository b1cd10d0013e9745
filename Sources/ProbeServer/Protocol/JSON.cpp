#include "ProbeServer/Protocol/JSON.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kestrava {
namespace {

template <typename Out>
void put(Out& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

template <typename Out>
void putChar(Out& out, char c) {
    out.push_back(static_cast<typename Out::value_type>(c));
}

template <typename Out, typename Int>
void putInteger(Out& out, Int v) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), v);
    put(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// Byte by byte: only the quote, the backslash and the control bytes are
// escaped; slashes and non-ASCII bytes go out unchanged.
template <typename Out>
void writeString(const std::string& text, Out& out) {
    static constexpr char hex[] = "0123456789abcdef";
    putChar(out, '"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': put(out, "\\\""); break;
        case '\\': put(out, "\\\\"); break;
        case '\n': put(out, "\\n"); break;
        case '\r': put(out, "\\r"); break;
        case '\t': put(out, "\\t"); break;
        default:
            if (c < 0x20) {
                const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                put(out, std::string_view(escape, 6));
            } else {
                putChar(out, static_cast<char>(c));
            }
        }
    }
    putChar(out, '"');
}

}  // namespace

std::string JSON::format(double value, int decimals) {
    if (!std::isfinite(value)) return "0";
    const int d = std::clamp(decimals, 0, 9);
    // to_chars prints the exact binary value correctly rounded, as printf does,
    // and never looks at the locale. 1e308 with 9 decimals needs about 320 chars.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, d);
    if (result.ec != std::errc{}) return "0";
    std::string text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (d > 0) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

template <typename Out>
void JSON::writeTo(Out& out) const {
    switch (value_.index()) {
    case 0: writeString(std::get<0>(value_), out); break;
    case 1: putInteger(out, std::get<1>(value_)); break;
    case 2: putInteger(out, std::get<2>(value_)); break;
    case 3: {
        const Number& n = std::get<3>(value_);
        put(out, format(n.value, n.decimals));
        break;
    }
    case 4: put(out, std::get<4>(value_) ? std::string_view("true") : std::string_view("false")); break;
    case 5: {
        putChar(out, '[');
        bool first = true;
        for (const JSON& item : std::get<5>(value_)) {
            if (!first) putChar(out, ',');
            first = false;
            item.writeTo(out);
        }
        putChar(out, ']');
        break;
    }
    case 6: {
        putChar(out, '{');
        bool first = true;
        for (const Member& member : std::get<6>(value_)) {
            if (!first) putChar(out, ',');
            first = false;
            writeString(member.first, out);
            putChar(out, ':');
            member.second.writeTo(out);
        }
        putChar(out, '}');
        break;
    }
    default: put(out, "null"); break;
    }
}

void JSON::write(Bytes& out) const { writeTo(out); }
void JSON::write(std::string& out) const { writeTo(out); }

std::string JSON::text() const {
    std::string out;
    out.reserve(256);
    writeTo(out);
    return out;
}

bool operator==(const JSON& a, const JSON& b) { return a.text() == b.text(); }

}  // namespace kestrava
