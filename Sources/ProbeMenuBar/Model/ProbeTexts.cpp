#include "ProbeMenuBar/Model/ProbeTexts.hpp"

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

namespace {

constexpr const char* emDash = " \xE2\x80\x94 ";   // " — "
constexpr const char* middleDot = " \xC2\xB7 ";    // " · "
constexpr const char* ellipsis = "\xE2\x80\xA6";   // "…"
constexpr const char* arrowDown = "\xE2\x86\x93";  // "↓"
constexpr const char* arrowUp = "\xE2\x86\x91";    // "↑"
constexpr const char* noBreak = "\xC2\xA0";        // no-break space

// A figure and its unit never part at a line end.
std::string speed(double mbps) {
    const auto [value, unit] = Fmt::speedParts(mbps);
    return value + noBreak + unit;
}

const char* word(ProbeTestKind kind) {
    switch (kind) {
    case ProbeTestKind::tcpDownload: return "download";
    case ProbeTestKind::tcpUpload: return "upload";
    case ProbeTestKind::tcpBidir: return "download e upload";
    case ProbeTestKind::udpUpload: return "UDP upload";
    case ProbeTestKind::udpDownload: return "UDP download";
    case ProbeTestKind::load: return "Bombardeio";
    case ProbeTestKind::peer: break;
    }
    return "entre Probes";
}

// The figure a kind shows while running: what the probe sends for the
// client's downloads, what it receives for uploads.
double rate(const ProbeLiveTest& live) {
    switch (live.kind) {
    case ProbeTestKind::tcpDownload:
    case ProbeTestKind::udpDownload: return live.txMbps;
    case ProbeTestKind::tcpUpload:
    case ProbeTestKind::udpUpload: return live.rxMbps;
    case ProbeTestKind::load: return live.rxMbps + live.txMbps;
    case ProbeTestKind::tcpBidir:
    case ProbeTestKind::peer: break;
    }
    return 0;
}

}  // namespace

std::string ProbeTexts::statusSymbol(const ProbeAppServerState& serverState, const std::optional<ProbeLiveTest>& live,
                                     bool hasProblem, const std::optional<ProbeLiveLoad>& load) {
    if (serverState.isFailed()) return "exclamationmark.triangle";
    if (load) return "bolt.horizontal.circle.fill";
    if (live) return "arrow.up.arrow.down.circle.fill";
    if (hasProblem) return "exclamationmark.triangle";
    return "dot.radiowaves.left.and.right";
}

std::string ProbeTexts::liveLine(const ProbeLiveTest& live) {
    const std::string peer = live.peer.description();
    if (live.stage == ProbeLiveTest::Stage::preparing)
        return std::string("Preparando ") + word(live.kind) + " com " + peer + ellipsis;
    if (live.kind == ProbeTestKind::tcpBidir)
        return "Testando com " + peer + emDash + arrowDown + noBreak + speed(live.txMbps) + middleDot + arrowUp +
               noBreak + speed(live.rxMbps);
    return "Testando com " + peer + emDash + word(live.kind) + " " + speed(rate(live));
}

std::string ProbeTexts::loadLine(const ProbeLiveLoad& load) {
    const std::string peer = load.peer.description();
    if (load.stage == ProbeLiveLoad::Stage::finishing) return "Encerrando o Bombardeio de " + peer + ellipsis;
    std::string connections = load.active == 1 ? "1 conexão" : Fmt::integer(load.active) + " conexões";
    return "Bombardeio de " + peer + emDash + connections;
}

}  // namespace kestrava
