#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"
#include "Support/Check.hpp"
#include "Support/DecodeJSON.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

// The model reads the stored list with get<std::vector<LANTarget>>().
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = decodedJSON<std::vector<LANTarget>>(data, size);
    if (!decoded) return 0;
    const std::vector<LANTarget>& targets = *decoded;
    const auto again = nlohmann::json::parse(nlohmann::json(targets).dump()).get<std::vector<LANTarget>>();
    FUZZ_CHECK(again == targets);
    for (const auto& target : targets) {
        // A stored false is kept as read (the round trip above); one built
        // here stores only true, never false.
        const LANTarget built(target.host, target.port, target.https, target.name, target.isProbe.value_or(false));
        FUZZ_CHECK(!built.isProbe || *built.isProbe);
        FUZZ_CHECK(built.isProbe.value_or(false) == target.isProbe.value_or(false));
        FUZZ_CHECK(!target.id().empty());
        (void)target.urlText();
    }
    return 0;
}
