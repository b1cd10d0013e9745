#include "ProbeServer/Status/ProbeTestRecord.hpp"

#include "LanCore/Formatting/Fmt.hpp"
#include "ProbeServer/Status/RecordFields.hpp"
#include "ProbeServer/Status/ReferenceDate.hpp"

#include <limits>
#include <vector>

namespace kestrava {
using detail::RecordFields;

std::optional<double> ProbeTestRecord::udpLossPercent() const {
    if (!udpSent || *udpSent <= 0 || !udpLost) return std::nullopt;
    return static_cast<double>(*udpLost) / static_cast<double>(*udpSent) * 100.0;
}

namespace {

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += " \xC2\xB7 ";
        out += part;
    }
    return out;
}

// Counters beyond the signed range print as its largest value.
std::int64_t clampedCount(std::uint64_t value) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > max ? max : value);
}

std::string loadSummary(const ProbeTestRecord& r) {
    if (!r.load) return join({"Bombardeio", Fmt::duration(r.seconds)});
    const ProbeLoadSummary& l = *r.load;
    std::vector<std::string> parts;
    parts.push_back("Bombardeio: pico de " +
                    (l.peakActive == 1 ? std::string("1 conexão") : Fmt::integer(l.peakActive) + " conexões"));
    if (l.dropped != 0)
        parts.push_back(l.dropped == 1 ? std::string("1 queda") : Fmt::integer(clampedCount(l.dropped)) + " quedas");
    parts.push_back(Fmt::duration(r.seconds));
    parts.push_back(std::string(label(l.reason)));
    return join(parts);
}

}  // namespace

std::string ProbeTestRecord::summary() const {
    if (failure) return std::string(label(kind)) + ": " + *failure;
    if (kind == ProbeTestKind::load) return loadSummary(*this);

    std::vector<std::string> parts;
    switch (kind) {
    case ProbeTestKind::tcpDownload: parts.push_back("download " + Fmt::speed(txMbps)); break;
    case ProbeTestKind::tcpUpload: parts.push_back("upload " + Fmt::speed(rxMbps)); break;
    case ProbeTestKind::tcpBidir:
        parts.push_back("\xE2\x86\x93 " + Fmt::speed(txMbps) + " \xC2\xB7 \xE2\x86\x91 " + Fmt::speed(rxMbps));
        break;
    case ProbeTestKind::udpUpload: parts.push_back("UDP upload " + Fmt::speed(rxMbps)); break;
    case ProbeTestKind::udpDownload: parts.push_back("UDP download " + Fmt::speed(txMbps)); break;
    case ProbeTestKind::peer:
    case ProbeTestKind::load: break;
    }
    if (isUDP(kind)) {
        if (auto loss = udpLossPercent()) {
            int decimals = (*loss > 0 && *loss < 1) ? 2 : 1;
            parts.push_back("perda " + Fmt::percent(*loss, decimals));
        }
        if (udpJitterMs) parts.push_back("jitter " + Fmt::ms(*udpJitterMs));
    } else if (streams) {
        parts.push_back(*streams == 1 ? std::string("1 fluxo") : std::to_string(*streams) + " fluxos");
    }
    if (kind == ProbeTestKind::udpDownload && udpSent) parts.push_back(Fmt::integer(*udpSent) + " pacotes");
    parts.push_back(Fmt::duration(seconds));
    if (stopped) parts.push_back("interrompido");
    return join(parts);
}

void to_json(nlohmann::ordered_json& j, const ProbeTestRecord& r) {
    using RF = RecordFields;
    j = nlohmann::ordered_json::object();
    j["kind"] = r.kind;
    RF::put(j, "peer", r.peer);
    RF::put(j, "client", r.client);
    RF::put(j, "date", ReferenceDate::seconds(r.date));
    RF::put(j, "seconds", r.seconds);
    RF::put(j, "rxBytes", r.rxBytes);
    RF::put(j, "txBytes", r.txBytes);
    RF::put(j, "rxMbps", r.rxMbps);
    RF::put(j, "txMbps", r.txMbps);
    RF::put(j, "streams", r.streams);
    RF::put(j, "retransmitPackets", r.retransmitPackets);
    RF::put(j, "rttAvgMs", r.rttAvgMs);
    RF::put(j, "cpuAvg", r.cpuAvg);
    RF::put(j, "cpuMax", r.cpuMax);
    RF::put(j, "udpSent", r.udpSent);
    RF::put(j, "udpReceived", r.udpReceived);
    RF::put(j, "udpLost", r.udpLost);
    RF::put(j, "udpJitterMs", r.udpJitterMs);
    RF::put(j, "stopped", r.stopped);
    RF::put(j, "failure", r.failure);
    if (r.load) {
        nlohmann::ordered_json load;
        to_json(load, *r.load);
        j["load"] = std::move(load);
    }
}

void from_json(const nlohmann::json& j, ProbeTestRecord& r) {
    using RF = RecordFields;
    if (!j.is_object()) throw DecodingError("Registro de teste inválido");
    auto kind = j.find("kind");
    if (kind == j.end()) throw DecodingError("Falta o campo kind");
    ProbeTestRecord out;
    out.kind = kind->get<ProbeTestKind>();
    out.peer = RF::required<std::string>(j, "peer");
    out.client = RF::optional<std::string>(j, "client");
    out.date = ReferenceDate::date(RF::required<double>(j, "date"));
    out.seconds = RF::required<double>(j, "seconds");
    out.rxBytes = RF::required<std::uint64_t>(j, "rxBytes");
    out.txBytes = RF::required<std::uint64_t>(j, "txBytes");
    out.rxMbps = RF::required<double>(j, "rxMbps");
    out.txMbps = RF::required<double>(j, "txMbps");
    out.streams = RF::optional<std::int64_t>(j, "streams");
    out.retransmitPackets = RF::optional<std::uint64_t>(j, "retransmitPackets");
    out.rttAvgMs = RF::optional<double>(j, "rttAvgMs");
    out.cpuAvg = RF::optional<double>(j, "cpuAvg");
    out.cpuMax = RF::optional<double>(j, "cpuMax");
    out.udpSent = RF::optional<std::int64_t>(j, "udpSent");
    out.udpReceived = RF::optional<std::int64_t>(j, "udpReceived");
    out.udpLost = RF::optional<std::int64_t>(j, "udpLost");
    out.udpJitterMs = RF::optional<double>(j, "udpJitterMs");
    out.stopped = RF::required<bool>(j, "stopped");
    out.failure = RF::optional<std::string>(j, "failure");
    if (auto load = j.find("load"); load != j.end() && !load->is_null()) out.load = load->get<ProbeLoadSummary>();
    r = std::move(out);
}

}  // namespace kestrava
