#include "ProbeServer/Protocol/RequestParser.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "LanCore/Formatting/Fmt.hpp"
#include "ProbeServer/Protocol/JSON.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/StrictJSON.hpp"

namespace kestrava {
using detail::StrictJSON;
namespace {

// A limit as the refusal states it, in pt_BR figures: "1.472", "0,1".
std::string limitText(std::int64_t value) { return Fmt::integer(value); }
std::string limitText(double value) {
    int decimals = 0;
    while (decimals < 3 && std::nearbyint(value * std::pow(10.0, decimals)) != value * std::pow(10.0, decimals))
        ++decimals;
    return Fmt::number(value, decimals);
}

// "(1 a 32)", "(1 a 60 s)": the range of the limits themselves.
template <typename T>
std::string rangeText(const ClosedRange<T>& range, std::string_view unit = {}) {
    std::string suffix = unit.empty() ? std::string() : " " + std::string(unit);
    return "(" + limitText(range.lower) + " a " + limitText(range.upper) + suffix + ")";
}

using nlohmann::json;

std::string inQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// Outside text repeated in an error: at most this many characters, then "…",
// so that no reply grows with what the client sent.
constexpr std::size_t quotedCharacters = 40;

std::string shortened(std::string_view text) {
    // The parser has checked the UTF-8: continuation bytes are 10xxxxxx.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == quotedCharacters) return std::string(text.substr(0, i)) + "…";
        ++characters;
    }
    return std::string(text);
}

std::string quotedOutside(std::string_view text) { return inQuotes(shortened(text)); }

std::string fmt3(double value) { return JSON::format(value, 3); }

std::uint64_t integer(const json& object, std::string_view key) {
    auto read = StrictJSON::integer(StrictJSON::member(object, key));
    if (auto* value = std::get_if<std::uint64_t>(&read)) return *value;
    switch (std::get<StrictJSON::IntegerFailure>(read)) {
    case StrictJSON::IntegerFailure::negative: throw RequestError::limits("Campo " + inQuotes(key) + " negativo.");
    case StrictJSON::IntegerFailure::tooLarge: throw RequestError::limits("Campo " + inQuotes(key) + " grande demais.");
    default: throw RequestError::invalid("Campo " + inQuotes(key) + " ausente ou não é inteiro.");
    }
}

double number(const json& object, std::string_view key) {
    if (auto value = StrictJSON::number(StrictJSON::member(object, key))) return *value;
    throw RequestError::invalid("Campo " + inQuotes(key) + " ausente ou não é número.");
}

const std::string& string(const json& object, std::string_view key) {
    if (const std::string* value = StrictJSON::text(StrictJSON::member(object, key))) return *value;
    throw RequestError::invalid("Campo " + inQuotes(key) + " ausente ou não é texto.");
}

TCPParams tcp(const json& object) {
    const std::string& directionText = string(object, "direction");
    const auto direction = tcpTestDirection(directionText);
    if (!direction)
        throw RequestError::invalid("direction " + quotedOutside(directionText) +
                                    " inválida (use download, upload ou bidir).");
    const std::uint64_t streams = integer(object, "streams");
    if (!KVTPServer::Limits::streams.contains(static_cast<std::int64_t>(streams)))
        throw RequestError::limits("streams = " + std::to_string(streams) + " fora do limite " +
                                   rangeText(KVTPServer::Limits::streams) + ".");
    const double duration = number(object, "duration");
    if (!KVTPServer::Limits::tcpDuration.contains(duration))
        throw RequestError::limits("duration = " + fmt3(duration) + " s fora do limite " +
                                   rangeText(KVTPServer::Limits::tcpDuration, "s") + ".");
    return TCPParams{*direction, static_cast<std::int64_t>(streams), duration};
}

UDPParams udp(const json& object) {
    const std::string& directionText = string(object, "direction");
    const auto direction = udpTestDirection(directionText);
    if (!direction)
        throw RequestError::invalid("direction " + quotedOutside(directionText) +
                                    " inválida (use upload ou download).");
    const double rate = number(object, "rateMbps");
    if (!KVTPServer::Limits::udpRateMbps.contains(rate))
        throw RequestError::limits("rateMbps = " + fmt3(rate) + " fora do limite " +
                                   rangeText(KVTPServer::Limits::udpRateMbps) + ".");
    const std::uint64_t packetSize = integer(object, "packetSize");
    if (!KVTPServer::Limits::udpPacketSize.contains(static_cast<std::int64_t>(packetSize)))
        throw RequestError::limits("packetSize = " + std::to_string(packetSize) + " fora do limite " +
                                   rangeText(KVTPServer::Limits::udpPacketSize, "bytes") + ".");
    const double duration = number(object, "duration");
    if (!KVTPServer::Limits::udpDuration.contains(duration))
        throw RequestError::limits("duration = " + fmt3(duration) + " s fora do limite " +
                                   rangeText(KVTPServer::Limits::udpDuration, "s") + ".");
    return UDPParams{*direction, rate, static_cast<std::int64_t>(packetSize), duration};
}

double load(const json& object) {
    const double maxSeconds = number(object, "maxSeconds");
    if (!KVTPServer::Load::maxSeconds.contains(maxSeconds))
        throw RequestError::limits("maxSeconds = " + fmt3(maxSeconds) + " fora do limite " +
                                   rangeText(KVTPServer::Load::maxSeconds, "s") + ".");
    return maxSeconds;
}

ProbeRequest::Hello hello(const json& object) {
    ProbeRequest::Hello result;
    auto protocol = StrictJSON::integer(StrictJSON::member(object, "protocol"));
    if (auto* value = std::get_if<std::uint64_t>(&protocol)) result.protocol = static_cast<std::int64_t>(*value);
    if (const std::string* client = StrictJSON::text(StrictJSON::member(object, "client"))) result.client = *client;
    return result;
}

}  // namespace

RequestParser::Result RequestParser::parse(ByteView body) {
    // Invalid UTF-8 and trailing bytes fail here too.
    json object;
    try {
        object = json::parse(body.begin(), body.end(), nullptr, false);
    } catch (const std::exception&) {
        object = json(json::value_t::discarded);
    }
    // Without options the decoder takes only an object or an array at the top level.
    if (object.is_discarded() || !object.is_structured())
        return RequestError::invalid("JSON inválido na mensagem de controle.");
    if (!object.is_object()) return RequestError::invalid("A mensagem de controle deve ser um objeto JSON.");
    const std::string* typeText = StrictJSON::text(StrictJSON::member(object, "type"));
    if (typeText == nullptr) return RequestError::invalid("Campo " + inQuotes("type") + " ausente.");
    const std::string& type = *typeText;

    try {
        if (type == "hello") return ProbeRequest{hello(object)};
        if (type == "info") return ProbeRequest{ProbeRequest::Info{}};
        if (type == "stop") return ProbeRequest{ProbeRequest::Stop{}};
        if (type == "tcp") return ProbeRequest{tcp(object)};
        if (type == "udp") return ProbeRequest{udp(object)};
        if (type == "udpDone") return ProbeRequest{ProbeRequest::UdpDone{integer(object, "sent")}};
        if (type == "load") return ProbeRequest{ProbeRequest::Load{load(object)}};
        if (type == "keepalive") return ProbeRequest{ProbeRequest::Keepalive{}};
        if (type.starts_with("peer")) return ProbeRequest{ProbeRequest::Peer{Bytes(body.begin(), body.end())}};
    } catch (const RequestError& error) {
        return error;
    } catch (const std::exception&) {
        return RequestError::invalid("Mensagem " + quotedOutside(type) + " com campos inválidos.");
    }
    return RequestError::invalid("Tipo de mensagem desconhecido: " + quotedOutside(type) + ".");
}

}  // namespace kestrava
