#pragma once
// The application and the command runner the report's PDF tests share.
#include "SpeedTest/Load/Report/PDF/LoadReportPDF.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace kestrava::test {

// Widgets draw the map figure, so the report needs a QApplication; the
// report's scheme is registered before it, as the client does.
inline QApplication& reportApp() {
    static int argc = 1;
    static char name[] = "LoadReportPDFTests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        LoadReportPDF::registerScheme();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

inline std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    ::pclose(pipe);
    return out;
}

// Runs the event loop until `done` holds, two minutes at most.
inline void spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 120'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace kestrava::test
