#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// What a test is; encoded as its raw text. Also names the running test in the
// live status and in the busy reply.
enum class ProbeTestKind { tcpDownload, tcpUpload, tcpBidir, udpUpload, udpDownload, load, peer };

inline constexpr std::array<ProbeTestKind, 7> allProbeTestKinds{
    ProbeTestKind::tcpDownload, ProbeTestKind::tcpUpload, ProbeTestKind::tcpBidir, ProbeTestKind::udpUpload,
    ProbeTestKind::udpDownload, ProbeTestKind::load,      ProbeTestKind::peer};

std::string_view rawValue(ProbeTestKind kind) noexcept;
// nullopt for a text that names no kind.
std::optional<ProbeTestKind> probeTestKind(std::string_view raw) noexcept;

// The Portuguese name ("download e upload", "Bombardeio", ...).
std::string_view label(ProbeTestKind kind) noexcept;
// How the busy reply names a running test: "um Bombardeio", "um teste upload".
std::string inUseDescription(ProbeTestKind kind);
// The symbol name that stands for the kind.
std::string_view systemImage(ProbeTestKind kind) noexcept;
// The probe sends test data (TCP download and both ways, UDP download).
bool probeSends(ProbeTestKind kind) noexcept;
// The probe receives test data (TCP upload and both ways, UDP upload).
bool probeReceives(ProbeTestKind kind) noexcept;
// A UDP test (upload or download).
bool isUDP(ProbeTestKind kind) noexcept;

void to_json(nlohmann::json& j, ProbeTestKind kind);
void to_json(nlohmann::ordered_json& j, ProbeTestKind kind);
// Throws DecodingError for a value that is no string or names no kind.
void from_json(const nlohmann::json& j, ProbeTestKind& kind);

}  // namespace kestrava
