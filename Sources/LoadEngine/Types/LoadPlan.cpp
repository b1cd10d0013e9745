#include "LoadEngine/Types/LoadPlan.hpp"

#include <nlohmann/json.hpp>

#include "Base/DecodingError.hpp"
#include "LoadEngine/Types/LoadJSON.hpp"

namespace kestrava::load {
using detail::LoadJSON;

namespace {

using json = nlohmann::json;

// The one member of a tagged value among the case names; others are ignored.
template <std::size_t N>
std::pair<std::size_t, const json*> onlyCase(const json& j, const char* const (&names)[N]) {
    LoadJSON::object(j, "variante");
    std::size_t found = N;
    const json* body = nullptr;
    int count = 0;
    for (std::size_t i = 0; i < N; ++i) {
        auto it = j.find(names[i]);
        if (it == j.end()) continue;
        ++count;
        found = i;
        body = &*it;
    }
    if (count != 1) throw DecodingError("Invalid number of keys found, expected one.");
    LoadJSON::object(*body, names[found]);
    return {found, body};
}

}  // namespace

void to_json(json& j, const LoadTraffic& traffic) {
    j = json::object();
    if (auto* h = std::get_if<LoadTraffic::Hold>(&traffic.value)) {
        j["hold"] = json{{"checkSeconds", LoadJSON::number(h->checkSeconds, "checkSeconds")}};
    } else if (auto* r = std::get_if<LoadTraffic::Requests>(&traffic.value)) {
        j["requests"] = json{{"perSecond", LoadJSON::number(r->perSecond, "perSecond")},
                             {"requestBytes", r->requestBytes},
                             {"responseBytes", r->responseBytes}};
    } else if (auto* s = std::get_if<LoadTraffic::Stream>(&traffic.value)) {
        j["stream"] = json{{"direction", s->direction}, {"kbpsPerConnection", s->kbpsPerConnection}};
    }
}

void from_json(const json& j, LoadTraffic& traffic) {
    static const char* const names[] = {"hold", "requests", "stream"};
    auto [index, body] = onlyCase(j, names);
    switch (index) {
    case 0: traffic = LoadTraffic::hold(LoadJSON::required<double>(*body, "checkSeconds")); break;
    case 1:
        traffic = LoadTraffic::requests(LoadJSON::required<double>(*body, "perSecond"),
                                        LoadJSON::required<std::int64_t>(*body, "requestBytes"),
                                        LoadJSON::required<std::int64_t>(*body, "responseBytes"));
        break;
    default:
        traffic = LoadTraffic::stream(LoadJSON::required<LoadStreamDirection>(*body, "direction"),
                                      LoadJSON::required<std::int64_t>(*body, "kbpsPerConnection"));
    }
}

void to_json(json& j, const LoadPlan& plan) {
    j = json::object();
    if (std::holds_alternative<LoadPlan::Idle>(plan.value)) {
        j["idle"] = json::object();
    } else if (auto* c = std::get_if<LoadPlan::Concurrent>(&plan.value)) {
        j["concurrent"] = json{{"connections", c->connections},
                               {"openPerSecond", LoadJSON::number(c->openPerSecond, "openPerSecond")},
                               {"traffic", c->traffic}};
    } else if (auto* ch = std::get_if<LoadPlan::Churn>(&plan.value)) {
        j["churn"] = json{{"perSecond", LoadJSON::number(ch->perSecond, "perSecond")},
                          {"requestBytes", ch->requestBytes},
                          {"responseBytes", ch->responseBytes}};
    }
}

void from_json(const json& j, LoadPlan& plan) {
    static const char* const names[] = {"idle", "concurrent", "churn"};
    auto [index, body] = onlyCase(j, names);
    switch (index) {
    case 0: plan = LoadPlan::idle(); break;
    case 1:
        plan = LoadPlan::concurrent(LoadJSON::required<std::int64_t>(*body, "connections"),
                                    LoadJSON::required<double>(*body, "openPerSecond"),
                                    LoadJSON::required<LoadTraffic>(*body, "traffic"));
        break;
    default:
        plan = LoadPlan::churn(LoadJSON::required<double>(*body, "perSecond"),
                               LoadJSON::required<std::int64_t>(*body, "requestBytes"),
                               LoadJSON::required<std::int64_t>(*body, "responseBytes"));
    }
}

}  // namespace kestrava::load
