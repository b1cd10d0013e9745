#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "SpeedTest/Results/ProbeInfo.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;
using speedresult::ProbeInfo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;

    ProbeInfo info;
    try {
        from_json(document, info);
    } catch (const std::exception&) {
        // Tolerant: only a value that is not an object is refused.
        FUZZ_CHECK(!document.is_object());
        return 0;
    }
    FUZZ_CHECK(document.is_object());

    // What was read is written and read back unchanged.
    nlohmann::json written;
    to_json(written, info);
    ProbeInfo again;
    from_json(nlohmann::json::parse(written.dump()), again);
    FUZZ_CHECK(again == info);

    FUZZ_CHECK(!info.displayName().empty());
    (void)info.nameAndAddress();
    (void)info.supportsLoad();
    if (info.facingInterface()) FUZZ_CHECK(!info.interfaces.empty());
    for (const auto& i : info.interfaces) {
        if (i.linkBitsPerSecond()) FUZZ_CHECK(i.linkMbps && std::isfinite(*i.linkMbps) && *i.linkMbps > 0);
        if (i.ipv4()) FUZZ_CHECK(i.ip.has_value());
    }
    return 0;
}
