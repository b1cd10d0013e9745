#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

// The model reads the stored list with get<std::vector<LANTarget>>().
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    std::vector<LANTarget> targets;
    try {
        targets = document.get<std::vector<LANTarget>>();
    } catch (const std::exception&) {
        return 0;
    }
    const auto again = nlohmann::json::parse(nlohmann::json(targets).dump()).get<std::vector<LANTarget>>();
    FUZZ_CHECK(again == targets);
    for (const auto& target : targets) {
        FUZZ_CHECK(!target.isProbe || *target.isProbe);  // true or absent, never false
        FUZZ_CHECK(!target.id().empty());
        (void)target.urlText();
    }
    return 0;
}
