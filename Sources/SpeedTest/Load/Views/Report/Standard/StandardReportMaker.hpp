#pragma once
#include "SpeedTest/Load/Views/Report/LoadReportServices.hpp"

namespace kestrava {

// The report's own PDF, printed by the web engine. Kept apart so that only
// the host links the engine. The host registers the report's scheme
// (LoadReportPrinter::registerScheme) before it creates its QApplication.
struct StandardReportMaker {
    StandardReportMaker() = delete;
    static LoadReportServices::Maker make();
};

}  // namespace kestrava
