#include "SpeedTest/Views/History/Logic/InterfaceComparison.hpp"

#include <algorithm>
#include <map>

#include "SpeedTest/Statistics/SpeedMath.hpp"

namespace kestrava {

std::vector<InterfaceComparison::Row> InterfaceComparison::rows(const std::vector<SpeedTestResult>& filtered) {
    std::vector<std::string> keys;
    std::map<std::string, std::vector<const SpeedTestResult*>> groups;
    for (const auto& result : filtered) {
        std::string key = (result.kind() == SpeedTestKind::lan ? "lan|" : "internet|") + result.interface.bsdName;
        auto& group = groups[key];
        if (group.empty()) keys.push_back(key);
        group.push_back(&result);
    }
    std::vector<Row> rows;
    for (const auto& key : keys) {
        auto recent = groups[key];
        const std::size_t count = recent.size();
        std::stable_sort(recent.begin(), recent.end(),
                         [](const SpeedTestResult* a, const SpeedTestResult* b) { return a->date() > b->date(); });
        if (recent.size() > recentCount) recent.resize(recentCount);
        std::vector<double> downloads, uploads, pings;
        for (const auto* r : recent) {
            if (r->download) downloads.push_back(r->download->mbps);
            if (r->upload) uploads.push_back(r->upload->mbps);
            if (r->idle) pings.push_back(r->idle->ms);
        }
        const SpeedTestResult& first = *groups[key].front();
        rows.push_back(Row{key, first.kind(), first.interface, count, SpeedMath::mean(downloads),
                           SpeedMath::mean(uploads), SpeedMath::mean(pings), recent.front()->date()});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const bool aLan = a.kind == SpeedTestKind::lan, bLan = b.kind == SpeedTestKind::lan;
        if (aLan != bLan) return !aLan;
        return a.interface.displayName < b.interface.displayName;
    });
    return rows;
}

}  // namespace kestrava
