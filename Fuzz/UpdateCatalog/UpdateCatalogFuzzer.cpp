#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Updates/ProbeUpdateCatalog.hpp"
#include "Support/Check.hpp"
#include "Support/DecodeJSON.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = decodedJSON<ProbeUpdateCatalog>(data, size);
    if (!decoded) return 0;
    const ProbeUpdateCatalog& catalog = *decoded;
    // What was read is written and read back the same.
    const auto again = nlohmann::json::parse(nlohmann::json(catalog).dump()).get<ProbeUpdateCatalog>();
    FUZZ_CHECK(again == catalog);
    for (const auto& package : catalog.packages) {
        const auto found = catalog.package(package.platform);
        FUZZ_CHECK(found.has_value());
        FUZZ_CHECK(found->platform == package.platform);
        // No build is the empty one unless the entry says so.
        if (package.size != 0) FUZZ_CHECK(!ProbeUpdateCatalog::matches(package, {}));
    }
    return 0;
}
