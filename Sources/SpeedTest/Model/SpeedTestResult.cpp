#include "SpeedTest/Model/SpeedTestResult.hpp"

#include <algorithm>
#include <cmath>

#include "LanCore/Storage/ISO8601.hpp"
#include "SpeedTest/Engine/SpeedMath.hpp"
#include "SpeedTest/Model/JsonFields.hpp"

namespace kestrava {

using nlohmann::json;
using R = SpeedTestResult;

// ---- Construction ----

R::InterfaceInfo::InterfaceInfo(std::string bsdName, std::string displayName, InterfaceKind kind,
                                std::optional<IPv4Address> localAddress, std::optional<std::uint64_t> linkSpeedBitsPerSecond,
                                std::optional<std::int64_t> mtu)
    : bsdName(std::move(bsdName)), displayName(std::move(displayName)), kind(kind), localAddress(localAddress),
      linkSpeedBitsPerSecond(linkSpeedBitsPerSecond), mtu(mtu) {}

R::InterfaceInfo::InterfaceInfo(const NetworkContext& context, std::optional<std::int64_t> mtu)
    : bsdName(context.interfaceName), displayName(context.displayName), kind(context.kind),
      localAddress(context.subnet ? std::optional<IPv4Address>(context.subnet->address) : std::nullopt),
      linkSpeedBitsPerSecond(context.linkSpeedBitsPerSecond), mtu(mtu) {}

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
                   std::optional<NetworkLatency> networkLatency, double durationSeconds, std::vector<std::string> warnings,
                   std::optional<ProbeInfo> probe, std::optional<NetworkLatency> echo, std::optional<UDPQuality> udpUpload,
                   std::optional<UDPQuality> udpDownload)
    : interface(std::move(interface)), idle(std::move(idle)), download(std::move(download)), upload(std::move(upload)),
      packetLoss(std::move(packetLoss)), internet(std::move(internet)), lan(std::move(lan)),
      networkLatency(std::move(networkLatency)), durationSeconds(durationSeconds), warnings(std::move(warnings)),
      probe(std::move(probe)), echo(std::move(echo)), udpUpload(std::move(udpUpload)),
      udpDownload(std::move(udpDownload)), id_(id), date_(date), kind_(kind) {}

R::InterfaceInfo R::originInterfaceInfo(const ProbeInfo& origin, const std::optional<ProbeInfo::NetworkInterface>& interface) {
    InterfaceInfo info;
    info.bsdName = interface && interface->name ? *interface->name : "rede";
    info.displayName = origin.displayName() + " \u00B7 " + info.bsdName;
    info.kind = InterfaceKind::other;
    if (interface && interface->kind == ProbeInfo::NetworkInterface::Kind::ethernet) info.kind = InterfaceKind::ethernet;
    if (interface && interface->kind == ProbeInfo::NetworkInterface::Kind::wifi) info.kind = InterfaceKind::wifi;
    if (interface) {
        info.localAddress = interface->ipv4();
        // A negative, non-finite or out-of-range speed from the probe's report is left out.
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
    j = json::object();
    j["bsdName"] = v.bsdName;
    j["displayName"] = v.displayName;
    j["kind"] = v.kind;
    if (v.localAddress) j["localAddress"] = v.localAddress->description();
    JsonFields::putOptional(j, "linkSpeedBitsPerSecond", v.linkSpeedBitsPerSecond);
    JsonFields::putOptional(j, "mtu", v.mtu);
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
    j = json::object();
    JsonFields::put(j, "ms", v.ms);
    JsonFields::putOptional(j, "meanMs", v.meanMs);
    JsonFields::putOptional(j, "jitterMs", v.jitterMs);
    j["samples"] = v.samples;
    JsonFields::putOptional(j, "server", v.server);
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
    j = json::object();
    JsonFields::put(j, "mbps", v.mbps);
    j["bytes"] = v.bytes;
    JsonFields::put(j, "seconds", v.seconds);
    JsonFields::put(j, "measuredSeconds", v.measuredSeconds);
    j["connections"] = v.connections;
    JsonFields::putOptional(j, "loadedLatencyMs", v.loadedLatencyMs);
    JsonFields::putOptional(j, "loadedLatencyMeanMs", v.loadedLatencyMeanMs);
    j["loadedLatencySamples"] = v.loadedLatencySamples;
    if (v.timeline) {
        json list = json::array();
        for (double reading : *v.timeline) list.push_back(JsonFields::number(reading, "timeline"));
        j["timeline"] = std::move(list);
    }
    JsonFields::putOptional(j, "timelineInterval", v.timelineInterval);
    if (v.tcp) j["tcp"] = *v.tcp;
    if (v.probeCPU) j["probeCPU"] = *v.probeCPU;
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
    j = json::object();
    j["address"] = v.address.description();
    j["role"] = v.role;
    j["sent"] = v.sent;
    j["received"] = v.received;
    j["responded"] = v.responded;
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
    j = json::object();
    j["host"] = v.host;
    JsonFields::putOptional(j, "city", v.city);
    JsonFields::putOptional(j, "country", v.country);
}

void from_json(const json& j, R::ServerInfo& v) {
    JsonFields::object(j, "server");
    v.host = JsonFields::required<std::string>(j, "host");
    v.city = JsonFields::optional<std::string>(j, "city");
    v.country = JsonFields::optional<std::string>(j, "country");
}

void to_json(json& j, const R::InternetInfo& v) {
    j = json::object();
    JsonFields::putOptional(j, "isp", v.isp);
    JsonFields::putOptional(j, "asn", v.asn);
    JsonFields::putOptional(j, "publicIP", v.publicIP);
    JsonFields::putOptional(j, "clientCity", v.clientCity);
    JsonFields::putOptional(j, "clientCountry", v.clientCountry);
    j["servers"] = v.servers;
    j["tokenScraped"] = v.tokenScraped;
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
    j = json::object();
    j["host"] = v.host.description();
    j["port"] = v.port;
    j["https"] = v.https;
    JsonFields::putOptional(j, "serverSoftware", v.serverSoftware);
}

void from_json(const json& j, R::LANInfo& v) {
    JsonFields::object(j, "lan");
    v.host = JsonFields::required<IPv4Address>(j, "host");
    v.port = JsonFields::required<std::uint16_t>(j, "port");
    v.https = JsonFields::required<bool>(j, "https");
    v.serverSoftware = JsonFields::optional<std::string>(j, "serverSoftware");
}

void to_json(json& j, const R::NetworkLatency::PhaseStats& v) {
    j = json::object();
    j["sent"] = v.sent;
    j["received"] = v.received;
    JsonFields::putOptional(j, "meanMs", v.meanMs);
    JsonFields::putOptional(j, "medianMs", v.medianMs);
    JsonFields::putOptional(j, "p95Ms", v.p95Ms);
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
    j = json::object();
    j["address"] = v.address.description();
    j["idle"] = v.idle;
    j["download"] = v.download;
    j["upload"] = v.upload;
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
    j = json::object();
    j["id"] = r.id();
    kestrava::ISO8601::encode(j["date"], r.date());
    j["kind"] = r.kind();
    j["interface"] = r.interface;
    if (r.idle) j["idle"] = *r.idle;
    if (r.download) j["download"] = *r.download;
    if (r.upload) j["upload"] = *r.upload;
    j["packetLoss"] = r.packetLoss;
    if (r.internet) j["internet"] = *r.internet;
    if (r.lan) j["lan"] = *r.lan;
    if (r.networkLatency) j["networkLatency"] = *r.networkLatency;
    JsonFields::put(j, "durationSeconds", r.durationSeconds);
    j["warnings"] = r.warnings;
    if (r.probe) j["probe"] = *r.probe;
    if (r.origin) j["origin"] = *r.origin;
    if (r.originInterface) j["originInterface"] = *r.originInterface;
    if (r.echo) j["echo"] = *r.echo;
    if (r.udpUpload) j["udpUpload"] = *r.udpUpload;
    if (r.udpDownload) j["udpDownload"] = *r.udpDownload;
}

kestrava::SpeedTestResult nlohmann::adl_serializer<kestrava::SpeedTestResult>::from_json(const json& j) {
    using namespace kestrava;
    using R = SpeedTestResult;
    JsonFields::object(j, "registro");
    const auto id = JsonFields::required<Uuid>(j, "id");
    if (!j.contains("date")) throw DecodingError("Campo obrigatório ausente: \"date\"");
    const auto date = ISO8601::decode(j.at("date"));
    R r(id, date, JsonFields::required<SpeedTestKind>(j, "kind"), JsonFields::required<R::InterfaceInfo>(j, "interface"),
        JsonFields::optional<R::IdleLatency>(j, "idle"), JsonFields::optional<R::Transfer>(j, "download"),
        JsonFields::optional<R::Transfer>(j, "upload"), JsonFields::requiredList<R::PacketLoss>(j, "packetLoss"),
        JsonFields::optional<R::InternetInfo>(j, "internet"), JsonFields::optional<R::LANInfo>(j, "lan"),
        JsonFields::optional<R::NetworkLatency>(j, "networkLatency"), JsonFields::required<double>(j, "durationSeconds"),
        JsonFields::requiredList<std::string>(j, "warnings"), JsonFields::optional<R::ProbeInfo>(j, "probe"),
        JsonFields::optional<R::NetworkLatency>(j, "echo"), JsonFields::optional<R::UDPQuality>(j, "udpUpload"),
        JsonFields::optional<R::UDPQuality>(j, "udpDownload"));
    r.origin = JsonFields::optional<R::ProbeInfo>(j, "origin");
    r.originInterface = JsonFields::optional<R::ProbeInfo::NetworkInterface>(j, "originInterface");
    return r;
}
