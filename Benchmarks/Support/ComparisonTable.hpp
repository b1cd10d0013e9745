#pragma once
// The table of a benchmark that sets one figure of ours beside two reference
// figures, case by case (direction and streams): the medians of the rounds,
// and the medians of the rounds' ratios, which need not be the ratio of the
// medians.
#include <array>
#include <string>
#include <vector>

namespace kestrava::bench {

struct Comparison {
    std::string direction;
    int streams = 0;
    double ours = 0, first = 0, second = 0;
    double toFirst = 0, toSecond = 0;
    // Why the case failed, when it did.
    std::string note;

    // A figure of zero means a side measured nothing: the case failed.
    bool failed() const { return ours <= 0 || first <= 0 || second <= 0; }
};

// The rounds of one case.
class ComparisonRounds {
public:
    // A ratio against a reference that measured nothing counts as 0.
    void add(double ours, double first, double second);
    Comparison medians(std::string direction, int streams) const;

private:
    std::vector<double> ours_, first_, second_, toFirst_, toSecond_;
};

// The header line and a line a case; columns are the three figures' names,
// then the two ratios'.
void printComparisons(const std::array<const char*, 5>& columns, const std::vector<Comparison>& rows);

bool anyFailed(const std::vector<Comparison>& rows);

}  // namespace kestrava::bench
