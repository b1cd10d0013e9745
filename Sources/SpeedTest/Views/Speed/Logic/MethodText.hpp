#pragma once
#include "SpeedTest/Results/SpeedTestKind.hpp"

#include <string>

namespace kestrava {

// The paragraph of "Como medimos" for a kind of test. The internet text names
// the service as the internet engine is set up.
struct MethodText {
    struct Service {
        std::string name = "Fast.com";
        std::string apiHost = "api.fast.com";
        std::string lossAddress = "1.1.1.1";
    };

    static constexpr const char* openSpeedTestSource = "https://github.com/openspeedtest/Speed-Test";

    static std::string text(SpeedTestKind kind, bool probe);
    static std::string text(SpeedTestKind kind, bool probe, const Service& service);
};

}  // namespace kestrava
