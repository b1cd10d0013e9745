#pragma once
#include "SpeedTest/Load/Report/LoadReportError.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <variant>

class QWebEnginePage;
class QWebEngineProfile;

namespace kestrava {

class LoadReportSchemeHandler;

// Lays the report's HTML out in a page without a view and prints it to A4 PDF
// bytes in memory. Asynchronous on the main thread: the window stays live.
// One print at a time; a print asked for while one runs fails at once.
class LoadReportPrinter : public QObject {
    Q_OBJECT
public:
    using Result = std::variant<QByteArray, LoadReportError>;
    using Done = std::function<void(Result)>;

    static constexpr std::chrono::milliseconds standardTimeout{60'000};

    // `timeout` bounds the page load and the print, each on its own.
    explicit LoadReportPrinter(std::chrono::milliseconds timeout = standardTimeout, QObject* parent = nullptr);
    ~LoadReportPrinter() override;

    // The report's own scheme, which serves documents of any size; call before
    // the QApplication is made. Without it a document goes through `setHtml`,
    // which takes no more than 2 MB.
    static void registerScheme();

    // Calls `done` exactly once, on the main thread, unless the printer is destroyed first.
    void print(const QString& html, Done done);
    // The printed report with its footer on every page and its Info fields set.
    void printReport(const QString& html, const LoadReportIdentity& identity, const std::string& title, Done done);

private:
    void loaded(bool ok);
    void printed(const QByteArray& pdf);
    void finish(Result result);

    std::chrono::milliseconds timeout_;
    QWebEngineProfile* profile_ = nullptr;
    LoadReportSchemeHandler* scheme_ = nullptr;
    QPointer<QWebEnginePage> page_;
    QTimer timer_;
    Done done_;
    quint64 job_ = 0;
};

}  // namespace kestrava
