#pragma once
#include <QByteArray>
#include <functional>
#include <variant>

#include "SpeedTest/Load/Report/LoadReportError.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"
#include "SpeedTest/Load/Report/LoadReportInfo.hpp"

class QObject;

namespace kestrava {

class FileOpener;
class SaveDialog;
class UserDefaults;
struct LoadAnalysis;
struct LoadRunSummary;

// What the result views of a load run need of the desktop: where to save,
// what opens a saved report, the stored report fields and the PDF maker.
struct LoadReportServices {
    using Result = std::variant<QByteArray, LoadReportError>;
    using Done = std::function<void(Result)>;
    // Makes the PDF without blocking the main thread; calls `done` there once,
    // unless `context` is destroyed first.
    using Maker = std::function<void(const LoadRunSummary&, const LoadAnalysis&, const LoadReportInfo&,
                                     const LoadReportIdentity&, QObject* context, Done)>;

    SaveDialog& saveDialog;
    UserDefaults& defaults;
    FileOpener& opener;
    Maker maker;
};

}  // namespace kestrava
