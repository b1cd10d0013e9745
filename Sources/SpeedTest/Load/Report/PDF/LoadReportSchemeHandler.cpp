#include "SpeedTest/Load/Report/PDF/LoadReportSchemeHandler.hpp"

#include <QBuffer>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace kestrava {

void LoadReportSchemeHandler::registerScheme() {
    if (isRegistered()) return;
    QWebEngineUrlScheme report(scheme);
    report.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // No access to other origins or local files; only data: images inside.
    report.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(report);
}

bool LoadReportSchemeHandler::isRegistered() {
    return QWebEngineUrlScheme::schemeByName(scheme).name() == QByteArray(scheme);
}

QUrl LoadReportSchemeHandler::serve(QByteArray html) {
    path_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    html_ = std::move(html);
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setPath(path_);
    return url;
}

void LoadReportSchemeHandler::clear() {
    path_.clear();
    html_.clear();
}

void LoadReportSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (path_.isEmpty() || job->requestMethod() != "GET" || job->requestUrl().path() != path_) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);  // dies with the job
    body->setData(html_);
    body->open(QIODevice::ReadOnly);
    job->reply("text/html;charset=utf-8", body);
}

}  // namespace kestrava
