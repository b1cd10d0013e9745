#include "SpeedTest/Views/History/Logic/HistorySort.hpp"

#include <algorithm>
#include <limits>

#include "SpeedTest/Statistics/BufferbloatGrade.hpp"

namespace kestrava {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

template <class T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

double HistorySort::sortDownload(const SpeedTestResult& r) { return r.download ? r.download->mbps : -1; }
double HistorySort::sortUpload(const SpeedTestResult& r) { return r.upload ? r.upload->mbps : -1; }
double HistorySort::sortPing(const SpeedTestResult& r) { return r.idle ? r.idle->ms : infinity; }
double HistorySort::sortJitter(const SpeedTestResult& r) {
    return r.idle && r.idle->jitterMs ? *r.idle->jitterMs : infinity;
}
int HistorySort::sortBufferbloat(const SpeedTestResult& r) {
    const auto increase = r.loadedLatencyIncreaseMs();
    return increase ? static_cast<int>(BufferbloatGrade::fromIncrease(*increase).value()) : 99;
}
double HistorySort::sortLoss(const SpeedTestResult& r) { return r.packetLossPercent().value_or(infinity); }

int HistorySort::compare(const SpeedTestResult& a, const SpeedTestResult& b, Column column) {
    switch (column) {
    case Column::date: return threeWay(a.date(), b.date());
    case Column::kind:
        return threeWay(std::string_view(a.kind() == SpeedTestKind::lan ? "lan" : "internet"),
                        std::string_view(b.kind() == SpeedTestKind::lan ? "lan" : "internet"));
    case Column::interface: return threeWay(a.interface.displayName, b.interface.displayName);
    case Column::target: return threeWay(a.targetDescription(), b.targetDescription());
    case Column::download: return threeWay(sortDownload(a), sortDownload(b));
    case Column::upload: return threeWay(sortUpload(a), sortUpload(b));
    case Column::ping: return threeWay(sortPing(a), sortPing(b));
    case Column::jitter: return threeWay(sortJitter(a), sortJitter(b));
    case Column::bufferbloat: return threeWay(sortBufferbloat(a), sortBufferbloat(b));
    case Column::loss: return threeWay(sortLoss(a), sortLoss(b));
    }
    return 0;
}

// Sorts positions rather than the results themselves, and works out the
// target texts once per row rather than once per comparison.
void HistorySort::sort(std::vector<SpeedTestResult>& rows, const std::vector<Key>& order) {
    const bool byTarget =
        std::any_of(order.begin(), order.end(), [](const Key& k) { return k.column == Column::target; });
    std::vector<std::string> targets;
    if (byTarget) {
        targets.reserve(rows.size());
        for (const auto& r : rows) targets.push_back(r.targetDescription());
    }
    std::vector<std::size_t> positions(rows.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        for (const Key& key : order) {
            const int c =
                key.column == Column::target ? threeWay(targets[a], targets[b]) : compare(rows[a], rows[b], key.column);
            if (c != 0) return key.ascending ? c < 0 : c > 0;
        }
        return false;
    });
    std::vector<SpeedTestResult> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : positions) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

std::vector<HistorySort::Key> HistorySort::clicked(std::vector<Key> order, Column column) {
    if (!order.empty() && order.front().column == column) {
        order.front().ascending = !order.front().ascending;
        return order;
    }
    std::erase_if(order, [column](const Key& k) { return k.column == column; });
    order.insert(order.begin(), Key{column, true});
    return order;
}

}  // namespace kestrava
