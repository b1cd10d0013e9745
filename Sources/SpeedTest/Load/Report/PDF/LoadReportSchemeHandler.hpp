#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace kestrava {

// Serves the one document being printed under the report's own scheme: a page
// load has no 2 MB cap there, unlike `setHtml`. Any other address fails.
class LoadReportSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static constexpr const char* scheme = "kestrava-report";

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Registers the scheme with the web engine; before the QApplication is
    // made, once or more.
    static void registerScheme();
    static bool isRegistered();

    // The address the document is served at from now on; each call gives a new one.
    QUrl serve(QByteArray html);
    void clear();

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString path_;
    QByteArray html_;
};

}  // namespace kestrava
