#pragma once
#include <vector>

#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// The history table's columns and their sort: several keys, most significant
// first, stable. Missing figures sort as −1 (speeds: before every measured
// one ascending) or as +∞ / 99 (ping, jitter, loss, grade: after them).
struct HistorySort {
    enum class Column { date, kind, interface, target, download, upload, ping, jitter, bufferbloat, loss };
    static constexpr int columnCount = 10;

    struct Key {
        Column column = Column::date;
        bool ascending = false;
        bool operator==(const Key&) const = default;
    };

    static double sortDownload(const SpeedTestResult& r);
    static double sortUpload(const SpeedTestResult& r);
    static double sortPing(const SpeedTestResult& r);
    static double sortJitter(const SpeedTestResult& r);
    static int sortBufferbloat(const SpeedTestResult& r);
    static double sortLoss(const SpeedTestResult& r);

    // <0, 0 or >0 by one column, ascending.
    static int compare(const SpeedTestResult& a, const SpeedTestResult& b, Column column);
    static void sort(std::vector<SpeedTestResult>& rows, const std::vector<Key>& order);
    // A click on a header: that column first; clicked again while first, reversed.
    static std::vector<Key> clicked(std::vector<Key> order, Column column);
    static std::vector<Key> initial() { return {Key{Column::date, false}}; }
};

}  // namespace kestrava
