#include "SpeedTest/Load/Report/PDF/LoadReportPrinter.hpp"

#include "SpeedTest/Load/Report/PDF/LoadReportFooter.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportPage.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportSchemeHandler.hpp"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <unistd.h>

namespace kestrava {

namespace {

// The report is self-contained: nothing may leave the machine while it prints.
class LocalOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("data") && scheme != QLatin1String("about") &&
            scheme != QLatin1String(LoadReportSchemeHandler::scheme)) {
            info.block(true);
        }
    }
};

// Chromium's sandbox cannot start as root; read once, when the engine starts.
void allowRootEngine() {
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

// `setHtml` refuses more than 2 MB once the document is base64-encoded.
constexpr qsizetype htmlLimit = 3 * 512 * 1024;

// Chromium prints 96 CSS px to the inch; the report is laid out in points.
constexpr const char* pointScale = "document.documentElement.style.zoom = '1.3333333333'; 0;";

}  // namespace

LoadReportPrinter::LoadReportPrinter(std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), timeout_(timeout) {
    allowRootEngine();
    profile_ = new QWebEngineProfile(this);  // off the record: no cache or cookies on disk
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setUrlRequestInterceptor(new LocalOnly(profile_));
    QWebEngineSettings* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    if (LoadReportSchemeHandler::isRegistered()) {
        scheme_ = new LoadReportSchemeHandler(profile_);
        profile_->installUrlSchemeHandler(LoadReportSchemeHandler::scheme, scheme_);
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { finish(LoadReportError{LoadReportError::printFailed}); });
}

void LoadReportPrinter::registerScheme() { LoadReportSchemeHandler::registerScheme(); }

LoadReportPrinter::~LoadReportPrinter() {
    done_ = nullptr;
    // Pages first: the profile must outlive every page made with it.
    qDeleteAll(findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly));
}

void LoadReportPrinter::print(const QString& html, Done done) {
    if (done_) {
        done(LoadReportError{LoadReportError::printFailed});
        return;
    }
    done_ = std::move(done);
    const quint64 job = ++job_;
    page_ = new QWebEnginePage(profile_, this);
    connect(page_, &QWebEnginePage::loadFinished, this, [this, job](bool ok) {
        if (job == job_) loaded(ok);
    });
    timer_.start(timeout_);
    QByteArray bytes = html.toUtf8();
    if (scheme_ != nullptr) {
        page_->load(scheme_->serve(std::move(bytes)));
    } else if (bytes.size() < htmlLimit) {
        page_->setHtml(html);
    } else {
        finish(LoadReportError{LoadReportError::printFailed});
    }
}

void LoadReportPrinter::printReport(const QString& html, const LoadReportIdentity& identity, const std::string& title,
                                    Done done) {
    print(html, [identity, title, done = std::move(done)](Result result) {
        if (const auto* pdf = std::get_if<QByteArray>(&result)) {
            done(LoadReportFooter::stamp(*pdf, identity, title));
        } else {
            done(std::move(result));
        }
    });
}

void LoadReportPrinter::loaded(bool ok) {
    if (!done_ || !page_) return;
    if (!ok) {
        finish(LoadReportError{LoadReportError::printFailed});
        return;
    }
    timer_.start(timeout_);
    const quint64 job = job_;
    page_->runJavaScript(
        QString::fromLatin1(pointScale), QWebEngineScript::ApplicationWorld, [this, job](const QVariant&) {
            if (job != job_ || !done_ || !page_) return;
            const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(LoadReportPage::marginSide, LoadReportPage::marginTop,
                                               LoadReportPage::marginSide, LoadReportPage::marginBottom),
                                     QPageLayout::Point);
            page_->printToPdf(
                [this, job](const QByteArray& pdf) {
                    if (job == job_) printed(pdf);
                },
                layout);
        });
}

void LoadReportPrinter::printed(const QByteArray& pdf) {
    if (pdf.isEmpty()) {
        finish(LoadReportError{LoadReportError::printFailed});
    } else {
        finish(pdf);
    }
}

void LoadReportPrinter::finish(Result result) {
    timer_.stop();
    if (scheme_ != nullptr) scheme_->clear();
    ++job_;  // late callbacks of this page are ignored
    if (page_) page_->deleteLater();
    page_ = nullptr;
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(result));
}

}  // namespace kestrava
