#pragma once
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// The timeline of a run as a semicolon CSV with decimal commas, and the whole
// record as JSON, with the file names the save dialog suggests.
struct LoadExport {
    static constexpr int csvColumns = 25;

    static std::string csv(const LoadRunSummary& summary);
    // Pretty-printed, keys sorted; dates in UTC.
    static std::string json(const LoadRunSummary& summary);
    // "Bombardeio <probe> <YYYY-MM-DDTHHMMSS in UTC>": "/" becomes "-" and
    // control characters are dropped; shortened so that base name and
    // `extension` fit one file name of 255 bytes.
    static std::string baseName(const LoadRunSummary& summary, std::string_view extension = ".json");
    // Writes atomically; a file already there stays whole on failure. The
    // error text for the user, or nullopt on success.
    static std::optional<std::string> write(const std::filesystem::path& path, std::string_view bytes);
};

}  // namespace kestrava
