#include "ComparisonTable.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ReferenceTools.hpp"

namespace kestrava::bench {

void ComparisonRounds::add(double ours, double first, double second) {
    ours_.push_back(ours);
    first_.push_back(first);
    second_.push_back(second);
    toFirst_.push_back(first > 0 ? ours / first : 0);
    toSecond_.push_back(second > 0 ? ours / second : 0);
}

Comparison ComparisonRounds::medians(std::string direction, int streams) const {
    return Comparison{std::move(direction), streams,          median(ours_),     median(first_),
                      median(second_),      median(toFirst_), median(toSecond_), ""};
}

void printComparisons(const std::array<const char*, 5>& columns, const std::vector<Comparison>& rows) {
    std::printf("%-9s %7s %12s %12s %12s %9s %9s\n", "direction", "streams", columns[0], columns[1], columns[2],
                columns[3], columns[4]);
    for (const Comparison& row : rows) {
        if (row.failed()) {
            std::printf("%-9s %7d  failed: %s\n", row.direction.c_str(), row.streams, row.note.c_str());
            continue;
        }
        std::printf("%-9s %7d %12.1f %12.1f %12.1f %9.2f %9.2f\n", row.direction.c_str(), row.streams, row.ours,
                    row.first, row.second, row.toFirst, row.toSecond);
    }
    std::fflush(stdout);
}

bool anyFailed(const std::vector<Comparison>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const Comparison& row) { return row.failed(); });
}

}  // namespace kestrava::bench
