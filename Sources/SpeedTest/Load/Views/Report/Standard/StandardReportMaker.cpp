#include "SpeedTest/Load/Views/Report/Standard/StandardReportMaker.hpp"

#include "SpeedTest/Load/Report/PDF/LoadReportPDF.hpp"

namespace kestrava {

LoadReportServices::Maker StandardReportMaker::make() {
    return [](const LoadRunSummary& summary, const LoadAnalysis& analysis, const LoadReportInfo& info,
              const LoadReportIdentity& identity, QObject* context, LoadReportServices::Done done) {
        LoadReportPDF::make(summary, analysis, info, identity, context, std::move(done));
    };
}

}  // namespace kestrava
