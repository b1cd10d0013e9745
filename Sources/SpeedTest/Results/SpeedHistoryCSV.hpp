#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// The speed history as a text a spreadsheet set to Brazilian Portuguese opens
// directly: ";" between cells, decimal commas, day/month/year dates, a BOM and
// CR LF line ends. Texts that come from outside (probe, provider and interface
// names, warnings) never start a cell with a formula sign: such a cell gets a
// leading apostrophe, as spreadsheets expect.
struct SpeedHistoryCSV {
    SpeedHistoryCSV() = delete;

    // The 46 column titles.
    static const std::vector<std::string>& header();
    // The whole file, records in the given order.
    static std::string make(const std::vector<SpeedTestResult>& results);
    // "Kestrava-velocidade-2025-03-07.csv", in the local time zone.
    static std::string suggestedFilename(std::chrono::system_clock::time_point now);

    // A number with n decimals as printf's %.nf writes it, "." turned into
    // ","; empty for a value that is absent or not finite.
    static std::string number(std::optional<double> value, int decimals);
    // Quotes a cell holding ";", '"', LF or CR, doubling inner quotes.
    static std::string escape(const std::string& cell);
    // An outside text made safe to open: "'" before a leading =, +, -, @,
    // tab or carriage return.
    static std::string outsideText(const std::string& text);
};

}  // namespace kestrava
