#pragma once
#include <string>

namespace kestrava {

// An explanation of a problem found during a probe test, shown beside the
// live figures.
struct ProbeDiagnosis {
    std::string title;
    std::string message;
    bool operator==(const ProbeDiagnosis&) const = default;
};

}  // namespace kestrava
