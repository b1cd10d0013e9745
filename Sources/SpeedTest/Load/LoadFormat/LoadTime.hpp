#pragma once
#include <string>

namespace kestrava {

// The run clock of a load test as text.
struct LoadTime {
    LoadTime() = delete;

    // Whole seconds, negatives and non-finite values as 0: "4:07", "1:02:03".
    static std::string clock(double seconds);
};

}  // namespace kestrava
