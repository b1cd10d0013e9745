#pragma once
#include <string>

#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {

// "Laudo_Bombardeio_<name>_<YYYY-MM-DD in UTC>.pdf": the client as typed, or
// the probe's name when the client is blank; "/" becomes "-" and a blank "_".
// Control characters are dropped and the name is cut (on a whole character)
// so that the file name fits 255 bytes.
struct LoadReportFileName {
    LoadReportFileName() = delete;
    static constexpr std::size_t maxBytes = 255;
    static std::string make(const LoadRunSummary& run, const std::string& client);
};

}  // namespace kestrava
