#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "LanCore/Storage/JSONStoreError.hpp"
#include "LanCore/Storage/JSONStoreFile.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "Support/Check.hpp"
#include "Support/DecodeJSON.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

// The history file holds a JSON array of results; the store reads it with
// get<std::vector<SpeedTestResult>>() and writes it with JSONStoreFile.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = decodedJSON<std::vector<SpeedTestResult>>(data, size);
    if (!decoded) return 0;
    const std::vector<SpeedTestResult>& results = *decoded;
    // What was read is stored and read back the same.
    std::string text;
    try {
        text = JSONStoreFile::encode(nlohmann::json(results));
    } catch (const JSONStoreError&) {
        // Only a text that is not UTF-8 cannot be stored, and the parser let none in.
        FUZZ_CHECK(false);
    }
    const auto again = nlohmann::json::parse(text).get<std::vector<SpeedTestResult>>();
    FUZZ_CHECK(again == results);
    return 0;
}
