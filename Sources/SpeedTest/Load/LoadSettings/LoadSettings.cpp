#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "Base/DecodingError.hpp"
#include "LanCore/Storage/JSONScalar.hpp"
#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"
#include "SpeedTest/Load/LoadSettings/LoadStreamDirectionTexts.hpp"

namespace kestrava {

using json = nlohmann::json;

void LoadSettings::setLevel(std::int64_t value) {
    if (mode == LoadModeChoice::churn)
        churnPerSecond = value;
    else
        connections = value;
}

std::vector<std::int64_t> LoadSettings::quickSteps() const {
    if (mode == LoadModeChoice::churn) return {10, 50, 100};
    return {10, 100, 1000};
}

std::pair<std::int64_t, std::int64_t> LoadSettings::levelRange(std::int64_t maxConnections) const {
    if (mode == LoadModeChoice::churn) return {0, 5000};
    return {0, std::max<std::int64_t>(1, maxConnections)};
}

std::int64_t LoadSettings::maxSeconds() const {
    if (maxMinutes <= 0) return 86400;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max() / 60;
    return std::min(maxMinutes, most) * 60;
}

load::LoadTraffic LoadSettings::engineTraffic() const {
    switch (traffic) {
    case LoadTrafficChoice::requests:
        return load::LoadTraffic::requests(requestsPerSecond, requestBytes, responseBytes);
    case LoadTrafficChoice::stream: return load::LoadTraffic::stream(streamDirection, streamKbps);
    case LoadTrafficChoice::hold: break;
    }
    return load::LoadTraffic::hold(static_cast<double>(holdCheckSeconds));
}

load::LoadPlan LoadSettings::plan(std::int64_t level) const {
    if (level <= 0) return load::LoadPlan::idle();
    if (mode == LoadModeChoice::churn) return load::LoadPlan::churn(static_cast<double>(level), 64, churnResponseBytes);
    return load::LoadPlan::concurrent(level, static_cast<double>(openPerSecond), engineTraffic());
}

std::string LoadSettings::trafficSummary() const {
    if (mode == LoadModeChoice::churn)
        return "Conexões por segundo · cada uma faz uma requisição (resposta de " +
               LoadFormat::bytes(churnResponseBytes) + ") e fecha";
    std::string text = "Conexões simultâneas · ";
    switch (traffic) {
    case LoadTrafficChoice::hold:
        return text + "só abertas, verificadas a cada " + std::to_string(holdCheckSeconds) + " s";
    case LoadTrafficChoice::requests:
        return text + LoadFormat::rate(requestsPerSecond) + " requisição/s por conexão, resposta de " +
               LoadFormat::bytes(responseBytes);
    case LoadTrafficChoice::stream: break;
    }
    return text + "fluxo " + std::string(LoadStreamDirectionTexts::label(streamDirection)) + " " +
           (streamKbps != 0 ? "de " + LoadFormat::kbps(streamKbps) + " por conexão" : std::string("sem limite"));
}

std::string LoadSettings::summary() const {
    auto text = trafficSummary();
    if (backgroundEnabled)
        text += " · rede a " + std::to_string(backgroundPercent) + "% do pico (" +
                std::string(LoadStreamDirectionTexts::shortLabel(backgroundDirection)) + ")";
    return text;
}

LoadSettings LoadSettings::normal(std::int64_t target) {
    LoadSettings s;
    s.mode = LoadModeChoice::concurrent;
    s.connections = std::min<std::int64_t>(target, 1000);
    s.openPerSecond = 500;
    s.traffic = LoadTrafficChoice::requests;
    s.holdCheckSeconds = 10;
    s.requestsPerSecond = 0.2;
    s.requestBytes = 64;
    s.responseBytes = 1024;
    s.streamDirection = load::LoadStreamDirection::download;
    s.streamKbps = 1000;
    s.churnPerSecond = 50;
    s.churnResponseBytes = 1024;
    s.rampEnabled = true;
    s.rampStep = normalStep;
    s.rampEverySeconds = normalStepSeconds;
    s.rampLimit = target;
    s.churnRampStep = 50;
    s.churnRampLimit = 1000;
    s.stopOnFailures = true;
    s.failurePercent = 2.0;
    s.stopOnLatency = true;
    s.latencyMs = 100.0;
    s.stopAction = LoadStopAction::mark;
    s.maxMinutes = 0;
    s.backgroundEnabled = true;
    s.backgroundPercent = 80;
    s.backgroundDirection = load::LoadStreamDirection::both;
    return s;
}

namespace {

// The value of one key when it is there and of the right kind; the field
// keeps its default otherwise.
template <typename T>
void take(const json& j, const char* key, T& field) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if constexpr (std::is_arithmetic_v<T>) {
        if (auto v = JSONScalar::convert<T>(*it)) field = *v;
    } else {
        try {
            field = it->template get<T>();
        } catch (const std::exception&) {}
    }
}

}  // namespace

void to_json(json& j, const LoadSettings& s) {
    // NaN and infinity cannot be stored in JSON; such a value is written as
    // its key's default, which is what reading it back would give anyway.
    auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
    const LoadSettings d;
    j = json::object();
    j["mode"] = s.mode;
    j["connections"] = s.connections;
    j["openPerSecond"] = s.openPerSecond;
    j["traffic"] = s.traffic;
    j["holdCheckSeconds"] = s.holdCheckSeconds;
    j["requestsPerSecond"] = finite(s.requestsPerSecond, d.requestsPerSecond);
    j["requestBytes"] = s.requestBytes;
    j["responseBytes"] = s.responseBytes;
    j["streamDirection"] = s.streamDirection;
    j["streamKbps"] = s.streamKbps;
    j["churnPerSecond"] = s.churnPerSecond;
    j["churnResponseBytes"] = s.churnResponseBytes;
    j["rampEnabled"] = s.rampEnabled;
    j["rampStep"] = s.rampStep;
    j["rampEverySeconds"] = s.rampEverySeconds;
    j["rampLimit"] = s.rampLimit;
    j["churnRampStep"] = s.churnRampStep;
    j["churnRampLimit"] = s.churnRampLimit;
    j["stopOnFailures"] = s.stopOnFailures;
    j["failurePercent"] = finite(s.failurePercent, d.failurePercent);
    j["stopOnLatency"] = s.stopOnLatency;
    j["latencyMs"] = finite(s.latencyMs, d.latencyMs);
    j["stopAction"] = s.stopAction;
    j["maxMinutes"] = s.maxMinutes;
    j["backgroundEnabled"] = s.backgroundEnabled;
    j["backgroundPercent"] = s.backgroundPercent;
    j["backgroundDirection"] = s.backgroundDirection;
}

void from_json(const json& j, LoadSettings& s) {
    if (!j.is_object()) throw DecodingError("Esperado um objeto JSON em settings");
    LoadSettings out;
    out.backgroundEnabled = false;
    take(j, "mode", out.mode);
    take(j, "connections", out.connections);
    take(j, "openPerSecond", out.openPerSecond);
    take(j, "traffic", out.traffic);
    take(j, "holdCheckSeconds", out.holdCheckSeconds);
    take(j, "requestsPerSecond", out.requestsPerSecond);
    take(j, "requestBytes", out.requestBytes);
    take(j, "responseBytes", out.responseBytes);
    take(j, "streamDirection", out.streamDirection);
    take(j, "streamKbps", out.streamKbps);
    take(j, "churnPerSecond", out.churnPerSecond);
    take(j, "churnResponseBytes", out.churnResponseBytes);
    take(j, "rampEnabled", out.rampEnabled);
    take(j, "rampStep", out.rampStep);
    take(j, "rampEverySeconds", out.rampEverySeconds);
    take(j, "rampLimit", out.rampLimit);
    take(j, "churnRampStep", out.churnRampStep);
    take(j, "churnRampLimit", out.churnRampLimit);
    take(j, "stopOnFailures", out.stopOnFailures);
    take(j, "failurePercent", out.failurePercent);
    take(j, "stopOnLatency", out.stopOnLatency);
    take(j, "latencyMs", out.latencyMs);
    take(j, "stopAction", out.stopAction);
    take(j, "maxMinutes", out.maxMinutes);
    take(j, "backgroundEnabled", out.backgroundEnabled);
    take(j, "backgroundPercent", out.backgroundPercent);
    take(j, "backgroundDirection", out.backgroundDirection);
    s = out;
}

}  // namespace kestrava
