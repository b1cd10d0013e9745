// The derived figures of a record: what the views, the summaries and the CSV
// export read instead of the raw fields. Computed, never failing.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Statistics/SpeedMath.hpp"

namespace kestrava {

using R = SpeedTestResult;

namespace {

std::optional<double> larger(std::optional<double> a, std::optional<double> b) {
    if (a && b) return std::max(*a, *b);
    return a ? a : b;
}

std::optional<double> lossOf(std::int64_t sent, std::int64_t received) {
    if (sent <= 0) return std::nullopt;
    return static_cast<double>(sent - received) / static_cast<double>(sent) * 100.0;
}

// Upper and lower case of one UTF-8 letter, for ASCII and Latin-1 letters
// (enough for the city names of the service; anything else stays as it is).
std::string caseMapped(std::string_view ch, bool upper) {
    if (ch.size() == 1) {
        char c = ch[0];
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return std::string(1, c);
    }
    if (ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC3) {
        unsigned cp = 0xC0 + (static_cast<unsigned char>(ch[1]) & 0x3F);
        if (upper && cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
            cp -= 0x20;
        else if (!upper && cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
            cp += 0x20;
        std::string out;
        out.push_back(static_cast<char>(0xC3));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        return out;
    }
    return std::string(ch);
}

// First letter of each blank-separated word upper case, the rest lower case.
std::string capitalized(std::string_view text) {
    std::string out;
    bool wordStart = true;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 1;
        len = std::min(len, text.size() - i);
        const std::string_view ch = text.substr(i, len);
        const bool blank = ch == " " || ch == "\t" || ch == "\n" || ch == "\r";
        if (blank) {
            out.append(ch);
            wordStart = true;
        } else {
            out += caseMapped(ch, wordStart);
            wordStart = false;
        }
        i += len;
    }
    // The joining words of place names stay in lower case after the first
    // word: "Rio de Janeiro", "Vitória da Conquista".
    static constexpr std::string_view particles[] = {"De", "Da", "Do", "Das", "Dos", "E"};
    std::string fixed;
    std::size_t start = 0;
    bool first = true;
    while (start <= out.size()) {
        std::size_t end = out.find(' ', start);
        if (end == std::string::npos) end = out.size();
        std::string word = out.substr(start, end - start);
        if (!first && std::find(std::begin(particles), std::end(particles), word) != std::end(particles))
            word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
        if (!word.empty()) first = false;
        fixed += word;
        if (end < out.size()) fixed += ' ';
        start = end + 1;
    }
    return fixed;
}

}  // namespace

// ---- Nested types ----

std::string R::PacketLoss::id() const { return std::string(rawValue(role)) + "-" + address.description(); }

std::optional<double> R::PacketLoss::lossPercent() const {
    if (!responded || sent <= 0) return std::nullopt;
    return lossOf(sent, received);
}

std::string R::PacketLoss::label() const {
    const char* prefix = role == Role::internet ? "Internet (" : role == Role::gateway ? "Gateway (" : "Alvo (";
    return prefix + address.description() + ")";
}

std::string R::ServerInfo::place() const {
    std::string out;
    if (city) out = capitalized(*city);
    if (country) {
        if (!out.empty() || city) out += ", ";
        out += *country;
    }
    return out;
}

std::string R::InternetInfo::serverCities() const {
    std::vector<std::string> seen;
    for (const auto& server : servers) {
        std::string name = server.city ? capitalized(*server.city) : server.host;
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(std::move(name));
    }
    std::string out;
    for (const auto& name : seen) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::optional<double> R::NetworkLatency::PhaseStats::lossPercent() const { return lossOf(sent, received); }

std::optional<double> R::NetworkLatency::loadedLossPercent() const {
    const std::int64_t s = download.sent + upload.sent;
    if (s <= 0) return std::nullopt;
    return static_cast<double>(s - download.received - upload.received) / static_cast<double>(s) * 100.0;
}

// ---- Plain figures ----

std::optional<double> R::downloadMbps() const { return download ? std::optional(download->mbps) : std::nullopt; }
std::optional<double> R::uploadMbps() const { return upload ? std::optional(upload->mbps) : std::nullopt; }
std::optional<double> R::pingMs() const { return idle ? std::optional(idle->ms) : std::nullopt; }
std::optional<double> R::jitterMs() const { return idle ? idle->jitterMs : std::nullopt; }
std::uint64_t R::bytesDownloaded() const { return download ? download->bytes : 0; }
std::uint64_t R::bytesUploaded() const { return upload ? upload->bytes : 0; }
std::uint64_t R::bytesTransferred() const { return bytesDownloaded() + bytesUploaded(); }

std::string R::shortSummary() const {
    std::vector<std::string> parts;
    if (download) parts.push_back(Fmt::speed(download->mbps) + " \u2193");
    if (upload) parts.push_back(Fmt::speed(upload->mbps) + " \u2191");
    if (idle) parts.push_back(Fmt::ms(idle->ms));
    if (parts.empty()) return std::string(Fmt::missing);
    std::string out = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) out += " \u00B7 " + parts[i];
    return out;
}

std::string R::targetDescription() const {
    if (kind() == SpeedTestKind::lan) {
        if (probe) return "Kestrava Probe \u00B7 " + probe->nameAndAddress();
        if (!lan) return "OpenSpeedTest";
        return std::string(lan->https ? "https" : "http") + "://" + lan->host.description() + ":" +
               std::to_string(lan->port);
    }
    std::string out(internetServiceName);
    if (internet) {
        const std::string cities = internet->serverCities();
        if (!cities.empty()) out += " \u00B7 " + cities;
    }
    return out;
}

std::string R::nearSide() const { return origin ? "a origem " + origin->displayName() : "este computador"; }
std::string R::nearShort() const { return origin ? "origem" : "computador"; }
std::string R::farShort() const { return origin ? "destino" : "probe"; }

// ---- Loaded latency ----

R::LoadedLatencySource R::loadedLatencySource() const {
    if (kind() == SpeedTestKind::internet) return LoadedLatencySource::http;
    auto usable = [](const std::optional<NetworkLatency>& n) {
        return n && n->idle.isUsable() && (n->download.isUsable() || n->upload.isUsable());
    };
    if (usable(echo)) return LoadedLatencySource::udpEcho;
    if (usable(networkLatency)) return LoadedLatencySource::icmp;
    return LoadedLatencySource::http;
}

std::optional<R::NetworkLatency> R::phaseLatency() const {
    switch (loadedLatencySource()) {
    case LoadedLatencySource::udpEcho: return echo;
    case LoadedLatencySource::icmp: return networkLatency;
    case LoadedLatencySource::http: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> R::idleBaselineMs() const {
    if (auto phases = phaseLatency()) return phases->idle.meanMs;
    if (!idle) return std::nullopt;
    return idle->meanMs ? idle->meanMs : std::optional(idle->ms);
}

std::optional<double> R::downloadLoadedLatencyMs() const {
    if (auto phases = phaseLatency()) return phases->download.received >= 5 ? phases->download.meanMs : std::nullopt;
    return download ? download->loadedLatencyMs : std::nullopt;
}

std::optional<double> R::uploadLoadedLatencyMs() const {
    if (auto phases = phaseLatency()) return phases->upload.received >= 5 ? phases->upload.meanMs : std::nullopt;
    return upload ? upload->loadedLatencyMs : std::nullopt;
}

R::LoadedMeans R::loadedLatencyMeans() const {
    if (phaseLatency()) return {downloadLoadedLatencyMs(), uploadLoadedLatencyMs()};
    return {download ? download->loadedLatencyMeanMs : std::nullopt,
            upload ? upload->loadedLatencyMeanMs : std::nullopt};
}

std::optional<double> R::loadedLatencyIncreaseMs() const {
    const auto baseline = idleBaselineMs();
    if (!baseline) return std::nullopt;
    const auto means = loadedLatencyMeans();
    const auto loaded = larger(means.download, means.upload);
    if (!loaded) return std::nullopt;
    const double increase = *loaded - *baseline;
    return increase < 0 ? 0.0 : increase;
}

std::optional<BufferbloatGrade> R::bufferbloat() const {
    const auto increase = loadedLatencyIncreaseMs();
    if (!increase) return std::nullopt;
    return BufferbloatGrade::fromIncrease(*increase);
}

std::optional<SpeedDirection> R::worstLoadedDirection() const {
    const auto means = loadedLatencyMeans();
    if (!means.download) return means.upload ? std::optional(SpeedDirection::upload) : std::nullopt;
    if (!means.upload) return SpeedDirection::download;
    return *means.download >= *means.upload ? SpeedDirection::download : SpeedDirection::upload;
}

// ---- Loss ----

std::optional<double> R::packetLossPercent() const {
    const auto wanted = kind() == SpeedTestKind::lan ? PacketLoss::Role::target : PacketLoss::Role::internet;
    auto entry =
        std::find_if(packetLoss.begin(), packetLoss.end(), [&](const PacketLoss& p) { return p.role == wanted; });
    if (entry != packetLoss.end() && entry->responded && entry->sent > 0) return lossOf(entry->sent, entry->received);
    if (kind() == SpeedTestKind::internet) return std::nullopt;
    if (!echo || echo->idle.received < 1) return std::nullopt;
    return lossOf(echo->idle.sent + echo->download.sent + echo->upload.sent,
                  echo->idle.received + echo->download.received + echo->upload.received);
}

std::optional<double> R::gatewayLossPercent() const {
    auto entry = std::find_if(packetLoss.begin(), packetLoss.end(),
                              [](const PacketLoss& p) { return p.role == PacketLoss::Role::gateway; });
    if (entry == packetLoss.end() || !entry->responded || entry->sent <= 0) return std::nullopt;
    return lossOf(entry->sent, entry->received);
}

bool R::lossOnlyUnderLoad() const {
    const auto& stats = echo ? echo : networkLatency;
    if (!stats) return false;
    const std::int64_t loadedSent = stats->download.sent + stats->upload.sent;
    if (loadedSent <= 0) return false;
    const bool idleClean = stats->idle.sent == stats->idle.received && stats->idle.sent > 0;
    const double loadedLoss = static_cast<double>(loadedSent - stats->download.received - stats->upload.received) /
                              static_cast<double>(loadedSent) * 100.0;
    return idleClean && loadedLoss > 0;
}

std::optional<R::EchoTotals> R::echoTotals() const {
    if (!echo) return std::nullopt;
    return EchoTotals{echo->idle.sent + echo->download.sent + echo->upload.sent,
                      echo->idle.received + echo->download.received + echo->upload.received};
}

// ---- Link use ----

namespace {

std::optional<double> utilisation(std::optional<double> rate, std::optional<std::uint64_t> link) {
    if (!rate || !link || *link == 0) return std::nullopt;
    const auto value = SpeedMath::linkUtilization(*rate, link);
    if (!value || *value > 105.0) return std::nullopt;  // a figure past the link's rate is not credible
    return value;
}

}  // namespace

std::optional<double> R::linkUtilizationPercent() const {
    return utilisation(larger(downloadMbps(), uploadMbps()), effectiveLinkBitsPerSecond());
}

std::optional<double> R::linkUtilizationPercent(SpeedDirection direction) const {
    return utilisation(direction == SpeedDirection::download ? downloadMbps() : uploadMbps(),
                       effectiveLinkBitsPerSecond());
}

// ---- Probe-side figures ----

std::string R::serverKindLabel() const {
    if (kind() == SpeedTestKind::internet) return std::string(internetServiceName);
    return isProbe() ? "Kestrava Probe" : "OpenSpeedTest";
}

std::optional<double> R::probeCPUAverage() const {
    auto avg = [](const std::optional<Transfer>& t) { return t && t->probeCPU ? t->probeCPU->avg : std::nullopt; };
    return larger(avg(download), avg(upload));
}

std::optional<double> R::probeCPUMax() const {
    auto max = [](const std::optional<Transfer>& t) { return t && t->probeCPU ? t->probeCPU->max : std::nullopt; };
    return larger(max(download), max(upload));
}

bool R::probeCPUMayLimit() const {
    const auto average = probeCPUAverage();
    return average && *average >= probeCPUWarningPercent;
}

std::vector<SpeedDirection> R::probeCPUBusyDirections() const {
    std::vector<SpeedDirection> busy;
    auto isBusy = [](const std::optional<Transfer>& t) {
        return t && t->probeCPU && t->probeCPU->avg && *t->probeCPU->avg >= probeCPUWarningPercent;
    };
    if (isBusy(download)) busy.push_back(SpeedDirection::download);
    if (isBusy(upload)) busy.push_back(SpeedDirection::upload);
    return busy;
}

std::optional<R::ProbeInfo::NetworkInterface> R::probeInterface() const {
    return probe ? probe->facingInterface() : std::nullopt;
}

std::optional<std::uint64_t> R::effectiveLinkBitsPerSecond() const {
    if (interface.kind == InterfaceKind::wifi) return std::nullopt;
    const auto facing = probeInterface();
    if (facing && facing->kind == ProbeInfo::NetworkInterface::Kind::wifi) return std::nullopt;
    std::optional<std::uint64_t> mac = interface.linkSpeedBitsPerSecond;
    if (mac == 0u) mac.reset();
    std::optional<std::uint64_t> far = facing ? facing->linkBitsPerSecond() : std::nullopt;
    if (far == 0u) far.reset();
    if (mac && far) return std::min(*mac, *far);
    return mac ? mac : far;
}

bool R::linkLimitedByProbe() const {
    const auto facing = probeInterface();
    if (!facing) return false;
    const auto far = facing->linkBitsPerSecond();
    return far && interface.linkSpeedBitsPerSecond && *far < *interface.linkSpeedBitsPerSecond;
}

bool R::bothSidesWired() const {
    if (interface.kind == InterfaceKind::wifi) return false;
    const auto facing = probeInterface();
    return !(facing && facing->kind == ProbeInfo::NetworkInterface::Kind::wifi);
}

std::optional<double> R::worstRetransmitPercent() const {
    auto percent = [](const std::optional<Transfer>& t) {
        return t && t->tcp ? t->tcp->retransmitPercent() : std::nullopt;
    };
    return larger(percent(download), percent(upload));
}

std::optional<double> R::worstUDPJitterMs() const {
    return larger(udpUpload ? udpUpload->jitterMs : std::nullopt, udpDownload ? udpDownload->jitterMs : std::nullopt);
}

std::optional<double> R::worstUDPLossPercent() const {
    return larger(udpUpload ? udpUpload->lossPercent() : std::nullopt,
                  udpDownload ? udpDownload->lossPercent() : std::nullopt);
}

const std::optional<R::UDPQuality>& R::udp(SpeedDirection direction) const {
    return direction == SpeedDirection::download ? udpDownload : udpUpload;
}

}  // namespace kestrava
