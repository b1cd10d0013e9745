#include "SpeedTest/Results/SpeedHistoryCSV.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "LanCore/Interfaces/InterfaceKind.hpp"

namespace kestrava {

namespace {

using R = SpeedTestResult;

std::tm localTime(std::chrono::system_clock::time_point date) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    tzset();
    localtime_r(&t, &tm);
    return tm;
}

std::string integer(std::optional<std::int64_t> value) { return value ? std::to_string(*value) : std::string(); }

// Columns 14 and 15: the phase statistics of the record's source when it has
// them, with no fall-back to the transfer; the transfer's own figure otherwise.
std::optional<double> loadedLatency(const R& r, SpeedDirection direction) {
    const auto source = r.loadedLatencySource();
    const std::optional<R::NetworkLatency>* phases = nullptr;
    if (source == R::LoadedLatencySource::udpEcho) phases = &r.echo;
    if (source == R::LoadedLatencySource::icmp) phases = &r.networkLatency;
    if (phases && phases->has_value()) {
        const auto& phase = direction == SpeedDirection::download ? (*phases)->download : (*phases)->upload;
        return phase.received >= 5 ? phase.meanMs : std::nullopt;
    }
    const auto& transfer = direction == SpeedDirection::download ? r.download : r.upload;
    return transfer ? transfer->loadedLatencyMs : std::nullopt;
}

std::optional<double> udpLoss(const std::optional<R::UDPQuality>& udp) {
    if (!udp || udp->sent <= 0) return std::nullopt;
    return udp->lossPercent();
}

std::vector<std::string> cells(const R& r) {
    using F = SpeedHistoryCSV;
    std::vector<std::string> c;
    c.reserve(46);

    const std::tm tm = localTime(r.date());
    char date[64];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    c.push_back(date);                                                                     // 1
    c.push_back(r.kind() == SpeedTestKind::lan ? "Rede local" : "Internet");               // 2
    c.push_back(F::outsideText(r.interface.displayName));                                  // 3
    c.push_back(F::outsideText(r.interface.bsdName));                                      // 4
    c.push_back(std::string(InterfaceKinds::label(r.interface.kind)));                     // 5
    c.push_back(r.interface.localAddress ? r.interface.localAddress->description() : "");  // 6
    c.push_back(F::number(r.interface.linkSpeedBitsPerSecond
                              ? std::optional(static_cast<double>(*r.interface.linkSpeedBitsPerSecond) / 1e6)
                              : std::nullopt,
                          0));                                                     // 7
    c.push_back(F::outsideText(r.targetDescription()));                            // 8
    c.push_back(F::number(r.downloadMbps(), 2));                                   // 9
    c.push_back(F::number(r.uploadMbps(), 2));                                     // 10
    c.push_back(F::number(r.idle ? std::optional(r.idle->ms) : std::nullopt, 2));  // 11
    c.push_back(F::number(r.idle ? r.idle->meanMs : std::nullopt, 2));             // 12
    c.push_back(F::number(r.idle ? r.idle->jitterMs : std::nullopt, 2));           // 13
    c.push_back(F::number(loadedLatency(r, SpeedDirection::download), 1));         // 14
    c.push_back(F::number(loadedLatency(r, SpeedDirection::upload), 1));           // 15
    const auto increase = r.loadedLatencyIncreaseMs();
    c.push_back(F::number(increase, 1));                                                                        // 16
    c.push_back(increase ? std::string(BufferbloatGrade::fromIncrease(*increase).rawValue()) : std::string());  // 17
    c.push_back(F::number(r.packetLossPercent(), 2));                                                           // 18
    c.push_back(F::number(r.gatewayLossPercent(), 2));                                                          // 19
    c.push_back(F::number(r.linkUtilizationPercent(), 1));                                                      // 20
    c.push_back(F::number(static_cast<double>(r.bytesDownloaded()) / 1e6, 1));                                  // 21
    c.push_back(F::number(static_cast<double>(r.bytesUploaded()) / 1e6, 1));                                    // 22
    c.push_back(F::number(r.durationSeconds, 1));                                                               // 23
    c.push_back(integer(r.download ? std::optional(r.download->connections) : std::nullopt));                   // 24
    c.push_back(integer(r.upload ? std::optional(r.upload->connections) : std::nullopt));                       // 25
    c.push_back(r.internet && r.internet->isp ? F::outsideText(*r.internet->isp) : "");                         // 26
    c.push_back(r.internet && r.internet->publicIP ? F::outsideText(*r.internet->publicIP) : "");               // 27
    c.push_back(r.kind() == SpeedTestKind::lan ? (r.isProbe() ? "Kestrava Probe" : "OpenSpeedTest") : "");      // 28
    c.push_back(r.probe ? F::outsideText(r.probe->displayName()) : "");                                         // 29
    c.push_back(r.probe && r.probe->os ? F::outsideText(*r.probe->os) : "");                                    // 30
    const auto facing = r.probeInterface();
    std::string card;
    if (facing) card = facing->adapter ? *facing->adapter : facing->name.value_or("");
    c.push_back(F::outsideText(card));                                    // 31
    c.push_back(F::number(facing ? facing->linkMbps : std::nullopt, 0));  // 32
    const auto tcp = [](const std::optional<R::Transfer>& t) { return t ? t->tcp : std::nullopt; };
    const auto down = tcp(r.download), up = tcp(r.upload);
    c.push_back(F::number(down ? down->retransmitPercent() : std::nullopt, 3));  // 33
    c.push_back(F::number(up ? up->retransmitPercent() : std::nullopt, 3));      // 34
    c.push_back(F::number(down ? down->rttAvgMs : std::nullopt, 1));             // 35
    c.push_back(F::number(up ? up->rttAvgMs : std::nullopt, 1));                 // 36
    c.push_back(F::number(r.probeCPUAverage(), 1));                              // 37
    c.push_back(F::number(r.probeCPUMax(), 1));                                  // 38
    const auto& udpRate = r.udpUpload ? r.udpUpload : r.udpDownload;
    c.push_back(F::number(udpRate ? std::optional(udpRate->requestedMbps) : std::nullopt, 1));  // 39
    for (const auto* udp : {&r.udpUpload, &r.udpDownload}) {
        c.push_back(F::number(*udp ? (*udp)->jitterMs : std::nullopt, 3));                            // 40, 43
        c.push_back(F::number(udpLoss(*udp), 2));                                                     // 41, 44
        c.push_back(integer(*udp ? std::optional<std::int64_t>((*udp)->outOfOrder) : std::nullopt));  // 42, 45
    }
    std::string warnings;
    for (std::size_t i = 0; i < r.warnings.size(); ++i) warnings += (i ? " | " : "") + r.warnings[i];
    c.push_back(F::outsideText(warnings));  // 46
    return c;
}

void appendLine(std::string& out, const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) out += ';';
        out += SpeedHistoryCSV::escape(row[i]);
    }
    out += "\r\n";
}

}  // namespace

const std::vector<std::string>& SpeedHistoryCSV::header() {
    static const std::vector<std::string> titles = {
        "Data",
        "Tipo",
        "Interface",
        "BSD",
        "Tipo de interface",
        "IP local",
        "Link (Mbps)",
        "Alvo/Servidor",
        "Download (Mbps)",
        "Upload (Mbps)",
        "Ping sem carga (ms)",
        "Ping médio (ms)",
        "Jitter (ms)",
        "Latência c/ carga download (ms)",
        "Latência c/ carga upload (ms)",
        "Aumento sob carga (ms)",
        "Bufferbloat",
        "Perda (%)",
        "Perda gateway (%)",
        "% do link",
        "Baixado (MB)",
        "Enviado (MB)",
        "Duração (s)",
        "Conexões download",
        "Conexões upload",
        "Provedor",
        "IP público",
        "Servidor",
        "PC do Probe",
        "Sistema do Probe",
        "Placa do Probe",
        "Link do Probe (Mbps)",
        "Retransmissões download (%)",
        "Retransmissões upload (%)",
        "RTT TCP download (ms)",
        "RTT TCP upload (ms)",
        "CPU do Probe média (%)",
        "CPU do Probe máx. (%)",
        "UDP taxa (Mbps)",
        "UDP \u2191 jitter (ms)",
        "UDP \u2191 perda (%)",
        "UDP \u2191 fora de ordem",
        "UDP \u2193 jitter (ms)",
        "UDP \u2193 perda (%)",
        "UDP \u2193 fora de ordem",
        "Avisos",
    };
    return titles;
}

std::string SpeedHistoryCSV::make(const std::vector<SpeedTestResult>& results) {
    std::string out = "\xEF\xBB\xBF";
    appendLine(out, header());
    for (const auto& r : results) appendLine(out, cells(r));
    return out;
}

std::string SpeedHistoryCSV::suggestedFilename(std::chrono::system_clock::time_point now) {
    const std::tm tm = localTime(now);
    char name[64];
    std::snprintf(name, sizeof name, "Kestrava-velocidade-%04d-%02d-%02d.csv", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return name;
}

std::string SpeedHistoryCSV::number(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return {};
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *value);
    std::string out(buffer);
    for (char& ch : out)
        if (ch == '.') ch = ',';
    return out;
}

std::string SpeedHistoryCSV::escape(const std::string& cell) {
    if (cell.find_first_of(";\"\n\r") == std::string::npos) return cell;
    std::string out = "\"";
    for (char ch : cell) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

std::string SpeedHistoryCSV::outsideText(const std::string& text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) return "'" + text;
    return text;
}

}  // namespace kestrava
