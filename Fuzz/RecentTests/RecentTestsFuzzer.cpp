#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ProbeServer/Status/ProbeTestRecord.hpp"
#include "ProbeServer/Status/RecentTestsStore.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

// Equal but for the date, which the stored seconds hold to about a microsecond.
bool sameRecord(ProbeTestRecord a, const ProbeTestRecord& b) {
    const auto apart = a.date > b.date ? a.date - b.date : b.date - a.date;
    if (apart > std::chrono::microseconds(1)) return false;
    a.date = b.date;
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto records = RecentTestsStore::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!records) return 0;
    for (const ProbeTestRecord& r : *records) {
        FUZZ_CHECK(!r.summary().empty());
        if (const auto loss = r.udpLossPercent()) FUZZ_CHECK(!std::isnan(*loss));
    }
    // What was read is stored and read back the same.
    const auto bytes = RecentTestsStore::encode(*records);
    FUZZ_CHECK(bytes.has_value());
    const auto again = RecentTestsStore::decode(*bytes);
    FUZZ_CHECK(again && again->size() == records->size());
    for (std::size_t i = 0; i < records->size(); ++i) FUZZ_CHECK(sameRecord((*again)[i], (*records)[i]));
    return 0;
}
