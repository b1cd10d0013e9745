#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <algorithm>
#include <cmath>

#include "LanCore/Storage/ISO8601.hpp"
#include "SpeedTest/Results/JsonFields.hpp"
#include "SpeedTest/Statistics/SpeedMath.hpp"

namespace kestrava {
using detail::JsonFields;

using nlohmann::json;
using R = SpeedTestResult;

// ---- Construction ----

R::InterfaceInfo::InterfaceInfo(std::string bsdName, std::string displayName, InterfaceKind kind,
                                std::optional<IPv4Address> localAddress,
                                std::optional<std::uint64_t> linkSpeedBitsPerSecond, std::optional<std::int64_t> mtu)
    : bsdName(std::move(bsdName)),
      displayName(std::move(displayName)),
      kind(kind),
      localAddress(localAddress),
      linkSpeedBitsPerSecond(linkSpeedBitsPerSecond),
      mtu(mtu) {}

R::InterfaceInfo::InterfaceInfo(const NetworkContext& context, std::optional<std::int64_t> mtu)
    : bsdName(context.interfaceName),
      displayName(context.displayName),
      kind(context.kind),
      localAddress(context.subnet ? std::optional<IPv4Address>(context.subnet->address) : std::nullopt),
      linkSpeedBitsPerSecond(context.linkSpeedBitsPerSecond),
      mtu(mtu) {}

R::NetworkLatency::PhaseStats::PhaseStats(std::int64_t sent, std::int64_t received, std::vector<double> rttsMs)
    : sent(sent), received(received) {
    if (rttsMs.empty()) return;
    std::sort(rttsMs.begin(), rttsMs.end());
    meanMs = SpeedMath::mean(rttsMs);
    medianMs = SpeedMath::percentile(rttsMs, 0.5);
    p95Ms = SpeedMath::percentile(rttsMs, 0.95);
}

R::SpeedTestResult(Uuid id, Date date, SpeedTestKind kind, InterfaceInfo interface, std::optional<IdleLatency> idle,
                   std::optional<Transfer> download, std::optional<Transfer> upload, std::vector<PacketLoss> packetLoss,
                   std::optional<InternetInfo> internet, std::optional<LANInfo> lan,
                   std::optional<NetworkLatency> networkLatency, double durationSeconds,
                   std::vector<std::string> warnings, std::optional<ProbeInfo> probe,
                   std::optional<NetworkLatency> echo, std::optional<UDPQuality> udpUpload,
                   std::optional<UDPQuality> udpDownload)
    : interface(std::move(interface)),
      idle(std::move(idle)),
      download(std::move(download)),
      upload(std::move(upload)),
      packetLoss(std::move(packetLoss)),
      internet(std::move(internet)),
      lan(std::move(lan)),
      networkLatency(std::move(networkLatency)),
      durationSeconds(durationSeconds),
      warnings(std::move(warnings)),
      probe(std::move(probe)),
      echo(std::move(echo)),
      udpUpload(std::move(udpUpload)),
      udpDownload(std::move(udpDownload)),
      id_(id),
      date_(date),
      kind_(kind) {}

R::InterfaceInfo R::originInterfaceInfo(const ProbeInfo& origin,
                                        const std::optional<ProbeInfo::NetworkInterface>& interface) {
    InterfaceInfo info;
    info.bsdName = interface && interface->name ? *interface->name : "rede";
    info.displayName = origin.displayName() + " \u00B7 " + info.bsdName;
    info.kind = InterfaceKind::other;
    if (interface && interface->kind == ProbeInfo::NetworkInterface::Kind::ethernet)
        info.kind = InterfaceKind::ethernet;
    if (interface && interface->kind == ProbeInfo::NetworkInterface::Kind::wifi) info.kind = InterfaceKind::wifi;
    if (interface) {
        info.localAddress = interface->ipv4();
        // A known speed of 0 is kept as 0; a negative, non-finite or out-of-range
        // speed from the probe's report is left out.
        if (interface->linkMbps && *interface->linkMbps == 0)
            info.linkSpeedBitsPerSecond = 0;
        else
            info.linkSpeedBitsPerSecond = interface->linkBitsPerSecond();
    }
    return info;
}

std::string_view rawValue(R::PacketLoss::Role role) {
    switch (role) {
    case R::PacketLoss::Role::internet: return "internet";
    case R::PacketLoss::Role::gateway: return "gateway";
    case R::PacketLoss::Role::target: return "target";
    }
    return "target";
}

// ---- JSON of the nested types ----

void to_json(json& j, const R::InterfaceInfo& v) {
    json out = json::object();
    out["bsdName"] = v.bsdName;
    out["displayName"] = v.displayName;
    out["kind"] = v.kind;
    if (v.localAddress) out["localAddress"] = v.localAddress->description();
    JsonFields::putOptional(out, "linkSpeedBitsPerSecond", v.linkSpeedBitsPerSecond);
    JsonFields::putOptional(out, "mtu", v.mtu);
    j = std::move(out);
}

void from_json(const json& j, R::InterfaceInfo& v) {
    JsonFields::object(j, "interface");
    v.bsdName = JsonFields::required<std::string>(j, "bsdName");
    v.displayName = JsonFields::required<std::string>(j, "displayName");
    v.kind = JsonFields::required<InterfaceKind>(j, "kind");
    v.localAddress = JsonFields::optional<IPv4Address>(j, "localAddress");
    v.linkSpeedBitsPerSecond = JsonFields::optional<std::uint64_t>(j, "linkSpeedBitsPerSecond");
    v.mtu = JsonFields::optional<std::int64_t>(j, "mtu");
}

void to_json(json& j, const R::IdleLatency& v) {
    json out = json::object();
    JsonFields::put(out, "ms", v.ms);
    JsonFields::putOptional(out, "meanMs", v.meanMs);
    JsonFields::putOptional(out, "jitterMs", v.jitterMs);
    out["samples"] = v.samples;
    JsonFields::putOptional(out, "server", v.server);
    j = std::move(out);
}

void from_json(const json& j, R::IdleLatency& v) {
    JsonFields::object(j, "idle");
    v.ms = JsonFields::required<double>(j, "ms");
    v.meanMs = JsonFields::optional<double>(j, "meanMs");
    v.jitterMs = JsonFields::optional<double>(j, "jitterMs");
    v.samples = JsonFields::required<std::int64_t>(j, "samples");
    v.server = JsonFields::optional<std::string>(j, "server");
}

void to_json(json& j, const R::Transfer& v) {
    json out = json::object();
    JsonFields::put(out, "mbps", v.mbps);
    out["bytes"] = v.bytes;
    JsonFields::put(out, "seconds", v.seconds);
    JsonFields::put(out, "measuredSeconds", v.measuredSeconds);
    out["connections"] = v.connections;
    JsonFields::putOptional(out, "loadedLatencyMs", v.loadedLatencyMs);
    JsonFields::putOptional(out, "loadedLatencyMeanMs", v.loadedLatencyMeanMs);
    out["loadedLatencySamples"] = v.loadedLatencySamples;
    if (v.timeline) {
        json list = json::array();
        for (double reading : *v.timeline) list.push_back(JsonFields::number(reading, "timeline"));
        out["timeline"] = std::move(list);
    }
    JsonFields::putOptional(out, "timelineInterval", v.timelineInterval);
    if (v.tcp) out["tcp"] = *v.tcp;
    if (v.probeCPU) out["probeCPU"] = *v.probeCPU;
    j = std::move(out);
}

void from_json(const json& j, R::Transfer& v) {
    JsonFields::object(j, "transfer");
    v.mbps = JsonFields::required<double>(j, "mbps");
    v.bytes = JsonFields::required<std::uint64_t>(j, "bytes");
    v.seconds = JsonFields::required<double>(j, "seconds");
    v.measuredSeconds = JsonFields::required<double>(j, "measuredSeconds");
    v.connections = JsonFields::required<std::int64_t>(j, "connections");
    v.loadedLatencyMs = JsonFields::optional<double>(j, "loadedLatencyMs");
    v.loadedLatencyMeanMs = JsonFields::optional<double>(j, "loadedLatencyMeanMs");
    v.loadedLatencySamples = JsonFields::required<std::int64_t>(j, "loadedLatencySamples");
    v.timeline = JsonFields::optionalList<double>(j, "timeline");
    v.timelineInterval = JsonFields::optional<double>(j, "timelineInterval");
    v.tcp = JsonFields::optional<R::TCPStats>(j, "tcp");
    v.probeCPU = JsonFields::optional<R::CPUUsage>(j, "probeCPU");
}

void to_json(json& j, const R::PacketLoss::Role& v) { j = std::string(rawValue(v)); }

void from_json(const json& j, R::PacketLoss::Role& v) {
    using Role = R::PacketLoss::Role;
    if (j.is_string())
        for (Role r : {Role::internet, Role::gateway, Role::target})
            if (rawValue(r) == j.get_ref<const std::string&>()) {
                v = r;
                return;
            }
    throw DecodingError("Papel de endereço inválido: " + j.dump());
}

void to_json(json& j, const R::PacketLoss& v) {
    json out = json::object();
    out["address"] = v.address.description();
    out["role"] = v.role;
    out["sent"] = v.sent;
    out["received"] = v.received;
    out["responded"] = v.responded;
    j = std::move(out);
}

void from_json(const json& j, R::PacketLoss& v) {
    JsonFields::object(j, "packetLoss");
    v.address = JsonFields::required<IPv4Address>(j, "address");
    v.role = JsonFields::required<R::PacketLoss::Role>(j, "role");
    v.sent = JsonFields::required<std::int64_t>(j, "sent");
    v.received = JsonFields::required<std::int64_t>(j, "received");
    v.responded = JsonFields::required<bool>(j, "responded");
}

void to_json(json& j, const R::ServerInfo& v) {
    json out = json::object();
    out["host"] = v.host;
    JsonFields::putOptional(out, "city", v.city);
    JsonFields::putOptional(out, "country", v.country);
    j = std::move(out);
}

void from_json(const json& j, R::ServerInfo& v) {
    JsonFields::object(j, "server");
    v.host = JsonFields::required<std::string>(j, "host");
    v.city = JsonFields::optional<std::string>(j, "city");
    v.country = JsonFields::optional<std::string>(j, "country");
}

void to_json(json& j, const R::InternetInfo& v) {
    json out = json::object();
    JsonFields::putOptional(out, "isp", v.isp);
    JsonFields::putOptional(out, "asn", v.asn);
    JsonFields::putOptional(out, "publicIP", v.publicIP);
    JsonFields::putOptional(out, "clientCity", v.clientCity);
    JsonFields::putOptional(out, "clientCountry", v.clientCountry);
    out["servers"] = v.servers;
    out["tokenScraped"] = v.tokenScraped;
    j = std::move(out);
}

void from_json(const json& j, R::InternetInfo& v) {
    JsonFields::object(j, "internet");
    v.isp = JsonFields::optional<std::string>(j, "isp");
    v.asn = JsonFields::optional<std::string>(j, "asn");
    v.publicIP = JsonFields::optional<std::string>(j, "publicIP");
    v.clientCity = JsonFields::optional<std::string>(j, "clientCity");
    v.clientCountry = JsonFields::optional<std::string>(j, "clientCountry");
    v.servers = JsonFields::requiredList<R::ServerInfo>(j, "servers");
    v.tokenScraped = JsonFields::required<bool>(j, "tokenScraped");
}

void to_json(json& j, const R::LANInfo& v) {
    json out = json::object();
    out["host"] = v.host.description();
    out["port"] = v.port;
    out["https"] = v.https;
    JsonFields::putOptional(out, "serverSoftware", v.serverSoftware);
    j = std::move(out);
}

void from_json(const json& j, R::LANInfo& v) {
    JsonFields::object(j, "lan");
    v.host = JsonFields::required<IPv4Address>(j, "host");
    v.port = JsonFields::required<std::uint16_t>(j, "port");
    v.https = JsonFields::required<bool>(j, "https");
    v.serverSoftware = JsonFields::optional<std::string>(j, "serverSoftware");
}

void to_json(json& j, const R::NetworkLatency::PhaseStats& v) {
    json out = json::object();
    out["sent"] = v.sent;
    out["received"] = v.received;
    JsonFields::putOptional(out, "meanMs", v.meanMs);
    JsonFields::putOptional(out, "medianMs", v.medianMs);
    JsonFields::putOptional(out, "p95Ms", v.p95Ms);
    j = std::move(out);
}

void from_json(const json& j, R::NetworkLatency::PhaseStats& v) {
    JsonFields::object(j, "phase");
    v.sent = JsonFields::required<std::int64_t>(j, "sent");
    v.received = JsonFields::required<std::int64_t>(j, "received");
    v.meanMs = JsonFields::optional<double>(j, "meanMs");
    v.medianMs = JsonFields::optional<double>(j, "medianMs");
    v.p95Ms = JsonFields::optional<double>(j, "p95Ms");
}

void to_json(json& j, const R::NetworkLatency& v) {
    json out = json::object();
    out["address"] = v.address.description();
    out["idle"] = v.idle;
    out["download"] = v.download;
    out["upload"] = v.upload;
    j = std::move(out);
}

void from_json(const json& j, R::NetworkLatency& v) {
    JsonFields::object(j, "networkLatency");
    v.address = JsonFields::required<IPv4Address>(j, "address");
    v.idle = JsonFields::required<R::NetworkLatency::PhaseStats>(j, "idle");
    v.download = JsonFields::required<R::NetworkLatency::PhaseStats>(j, "download");
    v.upload = JsonFields::required<R::NetworkLatency::PhaseStats>(j, "upload");
}

}  // namespace kestrava

// ---- JSON of the record ----

void nlohmann::adl_serializer<kestrava::SpeedTestResult>::to_json(json& j, const kestrava::SpeedTestResult& r) {
    using kestrava::JsonFields;
    json out = json::object();
    out["id"] = r.id();
    kestrava::ISO8601::encode(out["date"], r.date());
    out["kind"] = r.kind();
    out["interface"] = r.interface;
    if (r.idle) out["idle"] = *r.idle;
    if (r.download) out["download"] = *r.download;
    if (r.upload) out["upload"] = *r.upload;
    out["packetLoss"] = r.packetLoss;
    if (r.internet) out["internet"] = *r.internet;
    if (r.lan) out["lan"] = *r.lan;
    if (r.networkLatency) out["networkLatency"] = *r.networkLatency;
    JsonFields::put(out, "durationSeconds", r.durationSeconds);
    out["warnings"] = r.warnings;
    if (r.probe) out["probe"] = *r.probe;
    if (r.origin) out["origin"] = *r.origin;
    if (r.originInterface) out["originInterface"] = *r.originInterface;
    if (r.echo) out["echo"] = *r.echo;
    if (r.udpUpload) out["udpUpload"] = *r.udpUpload;
    if (r.udpDownload) out["udpDownload"] = *r.udpDownload;
    j = std::move(out);
}

kestrava::SpeedTestResult nlohmann::adl_serializer<kestrava::SpeedTestResult>::from_json(const json& j) {
    using namespace kestrava;
    using R = SpeedTestResult;
    JsonFields::object(j, "registro");
    const auto id = JsonFields::required<Uuid>(j, "id");
    if (!j.contains("date")) throw DecodingError("Campo obrigatório ausente: \"date\"");
    const auto date = ISO8601::decode(j.at("date"));
    R r(id, date, JsonFields::required<SpeedTestKind>(j, "kind"),
        JsonFields::required<R::InterfaceInfo>(j, "interface"), JsonFields::optional<R::IdleLatency>(j, "idle"),
        JsonFields::optional<R::Transfer>(j, "download"), JsonFields::optional<R::Transfer>(j, "upload"),
        JsonFields::requiredList<R::PacketLoss>(j, "packetLoss"), JsonFields::optional<R::InternetInfo>(j, "internet"),
        JsonFields::optional<R::LANInfo>(j, "lan"), JsonFields::optional<R::NetworkLatency>(j, "networkLatency"),
        JsonFields::required<double>(j, "durationSeconds"), JsonFields::requiredList<std::string>(j, "warnings"),
        JsonFields::optional<R::ProbeInfo>(j, "probe"), JsonFields::optional<R::NetworkLatency>(j, "echo"),
        JsonFields::optional<R::UDPQuality>(j, "udpUpload"), JsonFields::optional<R::UDPQuality>(j, "udpDownload"));
    r.origin = JsonFields::optional<R::ProbeInfo>(j, "origin");
    r.originInterface = JsonFields::optional<R::ProbeInfo::NetworkInterface>(j, "originInterface");
    return r;
}
