#include "SpeedTest/Views/Speed/Logic/DetailRow.hpp"

#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"

#include <algorithm>
#include <cctype>

namespace kestrava {

namespace {

constexpr const char* missing = "\xE2\x80\x94";

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

// "são paulo" → "São Paulo": the first byte of each word upper-cased when it
// is ASCII, and the two-byte Latin-1 lower-case letters mapped to theirs.
std::string capitalised(const std::string& text) {
    std::string out = text;
    bool start = true;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c == ' ' || c == '-') {
            start = true;
            continue;
        }
        if (start) {
            if (c < 0x80) {
                out[i] = static_cast<char>(std::toupper(c));
            } else if (c == 0xC3 && i + 1 < out.size()) {
                const auto n = static_cast<unsigned char>(out[i + 1]);
                if (n >= 0xA0 && n <= 0xBE && n != 0xB7) out[i + 1] = static_cast<char>(n - 0x20);
            }
        }
        start = false;
        if (c >= 0x80)
            while (i + 1 < out.size() && (static_cast<unsigned char>(out[i + 1]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

}  // namespace

std::vector<DetailRow> DetailRow::internetRows(const SpeedTestResult& r, std::string_view serviceName) {
    std::vector<DetailRow> rows;
    if (!r.internet) return rows;
    const auto& i = *r.internet;
    std::string provider = i.isp ? *i.isp : std::string(missing);
    if (i.isp && i.asn) provider += " (AS" + *i.asn + ")";
    rows.push_back({"Provedor", provider});
    rows.push_back({"IP público", i.publicIP.value_or(missing), true, true});
    std::vector<std::string> place;
    if (i.clientCity) place.push_back(capitalised(*i.clientCity));
    if (i.clientCountry) place.push_back(*i.clientCountry);
    rows.push_back({"Sua localização", place.empty()
                                           ? std::string(missing)
                                           : joined(place, ", ") + " (segundo o " + std::string(serviceName) + ")"});
    const auto cities = i.serverCities();
    rows.push_back({"Servidores", cities.empty() ? std::string(missing) : cities});
    if (r.idle && r.idle->server) rows.push_back({"Menor latência", *r.idle->server});
    return rows;
}

std::vector<DetailRow> DetailRow::lanRows(const SpeedTestResult& r) {
    std::vector<DetailRow> rows;
    if (r.probe) {
        rows.push_back({"Servidor", "Kestrava Probe" + (r.probe->version ? " " + *r.probe->version : std::string())});
        if (r.lan)
            rows.push_back({"Endereço", r.lan->host.description() + ":" + std::to_string(r.lan->port), true, true});
    } else if (r.lan) {
        rows.push_back({"Servidor",
                        std::string(r.lan->https ? "https" : "http") + "://" + r.lan->host.description() + ":" +
                            std::to_string(r.lan->port),
                        true, true});
        rows.push_back({"Software", r.lan->serverSoftware.value_or(missing)});
    }
    if (r.interface.mtu) rows.push_back({"MTU", std::to_string(*r.interface.mtu) + " bytes"});
    return rows;
}

std::string DetailRow::lossText(const std::vector<SpeedTestResult::PacketLoss>& entries) {
    std::vector<std::string> items;
    for (const auto& p : entries) {
        std::string item = p.label() + ": ";
        if (p.sent > 0 && p.responded) {
            // Duplicate replies can outnumber the requests: no negative loss.
            const double loss =
                std::max(0.0, static_cast<double>(p.sent - p.received) / static_cast<double>(p.sent) * 100);
            item += FigureText::loss(loss) + " de " + Fmt::integer(p.sent);
        } else {
            item += "não responde";
        }
        items.push_back(item);
    }
    return joined(items, " · ");
}

std::vector<DetailRow> DetailRow::commonRows(const SpeedTestResult& r) {
    std::vector<DetailRow> rows;
    rows.push_back({"Interface", NetworkContext::label(r.interface.displayName, r.interface.bsdName)});
    if (r.interface.localAddress) rows.push_back({"IP local", r.interface.localAddress->description(), true});
    if (r.interface.linkSpeedBitsPerSecond)
        rows.push_back({r.interface.kind == InterfaceKind::wifi ? "Taxa do Wi-Fi" : "Link",
                        Fmt::linkSpeed(r.interface.linkSpeedBitsPerSecond)});
    rows.push_back({"Dados usados", "↓ " + Fmt::bytes(r.download ? r.download->bytes : 0) + "   ↑ " +
                                        Fmt::bytes(r.upload ? r.upload->bytes : 0)});
    rows.push_back({"Duração", Fmt::duration(r.durationSeconds)});
    rows.push_back({"Conexões", "↓ " + std::to_string(r.download ? r.download->connections : 0) + "   ↑ " +
                                    std::to_string(r.upload ? r.upload->connections : 0)});
    if (r.idle) rows.push_back({r.isProbe() ? "Ecos sem carga" : "Amostras de ping", Fmt::integer(r.idle->samples)});
    if (!r.packetLoss.empty()) rows.push_back({"Perda (ICMP)", lossText(r.packetLoss)});
    if (r.echo) {
        std::vector<std::string> items;
        const std::pair<const char*, const SpeedTestResult::NetworkLatency::PhaseStats*> phases[] = {
            {"sem carga", &r.echo->idle}, {"download", &r.echo->download}, {"upload", &r.echo->upload}};
        for (const auto& [name, stats] : phases)
            if (stats->sent > 0)
                items.push_back(std::string(name) + " " + Fmt::integer(stats->received) + "/" +
                                Fmt::integer(stats->sent));
        rows.push_back({"Ecos UDP respondidos", joined(items, " · ")});
    }
    rows.push_back({"Data", Fmt::dateTime(r.date())});
    return rows;
}

}  // namespace kestrava
