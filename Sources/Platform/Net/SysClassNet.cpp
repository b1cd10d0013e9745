#include "Platform/Net/SysClassNet.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kestrava {

namespace {
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool SysClassNet::safeName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::string> SysClassNet::read(std::string_view name, const char* file) const {
    std::ifstream in(root_ / std::string(name) / file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Attributes a driver cannot answer fail on read (EINVAL), not on open.
    if (in.bad()) return std::nullopt;
    std::string s = text.str();
    if (s.empty() && !in.eof()) return std::nullopt;
    return s;
}

std::vector<std::string> SysClassNet::names() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    return out;
}

std::optional<SysNetDevice> SysClassNet::device(std::string_view name) const {
    if (!safeName(name)) return std::nullopt;
    const auto folder = root_ / std::string(name);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;

    SysNetDevice d;
    d.name = std::string(name);
    if (auto t = read(name, "type")) d.arpType = static_cast<int>(parseInteger(*t).value_or(-1));
    d.wireless = std::filesystem::exists(folder / "wireless", ec) || std::filesystem::exists(folder / "phy80211", ec);
    d.bridge = std::filesystem::is_directory(folder / "bridge", ec);
    if (auto f = read(name, "tun_flags"))
        if (auto v = parseInteger(*f); v && *v >= 0) d.tunFlags = static_cast<std::uint32_t>(*v);
    if (auto u = read(name, "uevent")) {
        auto values = parseUevent(*u);
        if (auto it = values.find("DEVTYPE"); it != values.end()) d.devType = it->second;
    }
    d.hasDevice = std::filesystem::exists(folder / "device", ec);
    if (d.hasDevice) {
        auto target = std::filesystem::read_symlink(folder / "device" / "subsystem", ec);
        if (!ec) d.bus = target.filename().string();
    }
    if (auto a = read(name, "address")) d.address = parseAddress(trim(*a));
    // Only hardware has a link speed: a virtual card (veth, bridge, tun,
    // dummy, bond…) reports a nominal figure (veth 10000, tun 10) that is no
    // link at all.
    if (d.hasDevice)
        if (auto s = read(name, "speed")) d.speedMbps = parseSpeed(*s);
    readLinkState(name, d);
    return d;
}

void SysClassNet::readLinkState(std::string_view name, SysNetDevice& d) const {
    if (auto x = read(name, "duplex")) {
        auto v = trim(*x);
        if (v == "full" || v == "half") d.duplex = std::string(v);
    }
    if (auto c = read(name, "carrier")) {
        auto v = trim(*c);
        if (v == "1")
            d.carrier = true;
        else if (v == "0")
            d.carrier = false;
    }
}

std::optional<SysNetDevice> SysClassNet::linkState(std::string_view name) const {
    if (!safeName(name)) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_directory(root_ / std::string(name), ec)) return std::nullopt;
    SysNetDevice d;
    d.name = std::string(name);
    readLinkState(name, d);
    return d;
}

std::optional<LinkStatistics> SysClassNet::statistics(std::string_view name) const {
    if (!safeName(name)) return std::nullopt;
    auto value = [&](const char* file) -> std::optional<std::uint64_t> {
        auto text = read(name, file);
        if (!text) return std::nullopt;
        auto v = parseInteger(*text);
        if (!v || *v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*v);
    };
    auto rxBytes = value("statistics/rx_bytes"), txBytes = value("statistics/tx_bytes");
    auto rxPackets = value("statistics/rx_packets"), txPackets = value("statistics/tx_packets");
    auto rxErrors = value("statistics/rx_errors"), txErrors = value("statistics/tx_errors");
    auto collisions = value("statistics/collisions"), rxDropped = value("statistics/rx_dropped");
    if (!rxBytes || !txBytes || !rxPackets || !txPackets || !rxErrors || !txErrors || !collisions || !rxDropped)
        return std::nullopt;
    return LinkStatistics{*rxBytes, *txBytes, *rxPackets, *txPackets, *rxErrors, *txErrors, *collisions, *rxDropped};
}

std::optional<std::array<std::uint8_t, 6>> SysClassNet::parseAddress(std::string_view text) {
    text = trim(text);
    if (text.size() != 17) return std::nullopt;
    std::array<std::uint8_t, 6> out{};
    for (std::size_t i = 0; i < 6; ++i) {
        const int hi = hexDigit(text[i * 3]), lo = hexDigit(text[i * 3 + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && text[i * 3 + 2] != ':')) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

std::map<std::string, std::string> SysClassNet::parseUevent(std::string_view text) {
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        out[std::string(line.substr(0, eq))] = std::string(trim(line.substr(eq + 1)));
    }
    return out;
}

std::optional<std::int64_t> SysClassNet::parseInteger(std::string_view text) {
    text = trim(text);
    int base = 10;
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::uint64_t> SysClassNet::parseSpeed(std::string_view text) {
    auto v = parseInteger(text);
    // SPEED_UNKNOWN is -1; some drivers print it unsigned.
    if (!v || *v <= 0 || *v == 0xFFFFFFFFll || *v == 0xFFFFll) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
}

}  // namespace kestrava
