#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <array>
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Who the LAN test is aimed at.
enum class LANTargetMode { discovered, manualProbe, openSpeedTest };
inline constexpr std::array<LANTargetMode, 3> allLANTargetModes{LANTargetMode::discovered, LANTargetMode::manualProbe,
                                                                LANTargetMode::openSpeedTest};
std::string_view rawValue(LANTargetMode mode);
std::string_view label(LANTargetMode mode);
std::optional<LANTargetMode> lanTargetMode(std::string_view rawValue);

// The kind of server a LAN test ran against.
enum class LANServerKind { probe, openSpeedTest };
std::string_view rawValue(LANServerKind kind);
std::string_view label(LANServerKind kind);
std::optional<LANServerKind> lanServerKind(std::string_view rawValue);

// The port found blocked on the way to a probe.
enum class BlockedPort { tcp, udp };

// What answers at the typed probe address.
struct LANServerDetection {
    enum class Kind { idle, checking, probe, blocked, noProbe };
    Kind kind = Kind::idle;
    IPv4Address address;                             // every case but idle
    std::optional<SpeedTestResult::ProbeInfo> info;  // probe and blocked
    bool busy = false;                               // probe
    BlockedPort port = BlockedPort::tcp;             // blocked

    static LANServerDetection idle() { return {}; }
    static LANServerDetection checking(IPv4Address a) { return {Kind::checking, a, std::nullopt, false, {}}; }
    static LANServerDetection probe(IPv4Address a, SpeedTestResult::ProbeInfo info, bool busy) {
        return {Kind::probe, a, std::move(info), busy, {}};
    }
    static LANServerDetection blocked(IPv4Address a, SpeedTestResult::ProbeInfo info, BlockedPort port) {
        return {Kind::blocked, a, std::move(info), false, port};
    }
    static LANServerDetection noProbe(IPv4Address a) { return {Kind::noProbe, a, std::nullopt, false, {}}; }

    std::optional<IPv4Address> host() const noexcept {
        if (kind == Kind::idle) return std::nullopt;
        return address;
    }
    friend bool operator==(const LANServerDetection& a, const LANServerDetection& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
        case Kind::idle: return true;
        case Kind::checking:
        case Kind::noProbe: return a.address == b.address;
        case Kind::probe: return a.address == b.address && a.info == b.info && a.busy == b.busy;
        case Kind::blocked: return a.address == b.address && a.info == b.info && a.port == b.port;
        }
        return false;
    }
};

// The remembered probe: {"address": dotted text, "name": text (left out when absent)}.
struct ProbeChoice {
    IPv4Address address;
    std::optional<std::string> name;
    friend bool operator==(const ProbeChoice&, const ProbeChoice&) = default;
};
void to_json(nlohmann::json& j, const ProbeChoice& choice);
// "address" is required; a missing or null "name" reads as none. DecodingError otherwise.
void from_json(const nlohmann::json& j, ProbeChoice& choice);

}  // namespace kestrava
