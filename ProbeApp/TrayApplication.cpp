#include "TrayApplication.hpp"

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeMenuBar/Model/ProbeAppModel.hpp"
#include "ProbeMenuBar/Model/QtMainExecutor.hpp"
#include "ProbeMenuBar/Views/ProbeAppIcon.hpp"
#include "ProbeMenuBar/Views/ProbeMenuContent.hpp"
#include "ProbeMenuBar/Views/ProbeModelBinding.hpp"
#include "ProbeMenuBar/Views/ProbeWelcomeView.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace kestrava {

namespace {

constexpr const char* applicationName = "Kestrava Probe";

// A top-level window that takes the size of the one view it holds.
QWidget* windowAround(QWidget* content, Qt::WindowFlags flags, const QString& title, const QString& role) {
    auto* window = new QWidget(nullptr, flags);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    content->setParent(window);
    layout->addWidget(content);
    window->setWindowTitle(title);
    window->setWindowRole(role);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    return window;
}

// Tray panels are light on some desktops and dark on others, and Qt cannot
// tell which: a mid grey reads on both.
QIcon statusIcon(const std::string& symbol) {
    QIcon icon;
    const QColor color(138, 138, 138);
    for (int size : {16, 22, 24, 32, 48}) icon.addPixmap(SymbolIcon::pixmap(symbol, color, size, 1));
    return icon;
}

// Under the tray icon when the desktop tells where it is, else at the pointer;
// always inside the screen.
void placePopup(QWidget& panel, const QRect& anchor) {
    panel.adjustSize();
    const QPoint at = anchor.isValid() ? anchor.center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size = panel.size();
    int x = at.x() - size.width() / 2;
    const bool below = at.y() < area.center().y();
    int y = below ? (anchor.isValid() ? anchor.bottom() : at.y()) + 4 : (anchor.isValid() ? anchor.top() : at.y()) - size.height() - 4;
    x = std::clamp(x, area.left() + 4, std::max(area.left() + 4, area.right() - size.width() - 4));
    y = std::clamp(y, area.top() + 4, std::max(area.top() + 4, area.bottom() - size.height() - 4));
    panel.move(x, y);
}

}  // namespace

int TrayApplication::run(int& argc, char** argv, const Settings& settings, const std::function<bool()>& shouldStop) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(applicationName));
    QApplication::setApplicationVersion(QString::fromStdString(settings.version));
    QApplication::setQuitOnLastWindowClosed(false);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    const Appearance appearance = Theme::appearance(QApplication::palette());
    QApplication::setPalette(Theme::palette(appearance));
    Typography::ensureLoaded();
    Typography::applyToApplication();
    QApplication::setWindowIcon(ProbeAppIcon::icon());

    auto logger = std::make_shared<ProbeLogger>(ProbeLogger::defaultURL(), 1'000'000, 2, false);
    QtMainExecutor executor;
    ProbeServer::Configuration configuration = ProbeAppModel::defaultConfiguration();
    if (settings.port) configuration.port = *settings.port;
    ProbeAppModel model(UserDefaults::standard(), configuration, logger, ProbeAppModel::Environment::system(executor));

    bool anotherCopy = false;
    QObject::connect(&model, &ProbeAppModel::alreadyRunning, &app, [&](const QString& message, const QString& informative) {
        anotherCopy = true;
        QMessageBox alert(QMessageBox::Warning, QString::fromUtf8(applicationName), message, QMessageBox::Ok);
        alert.setTextFormat(Qt::PlainText);
        alert.setInformativeText(informative);
        alert.setWindowRole(QStringLiteral("alreadyRunning"));
        alert.exec();
    });
    QObject::connect(&model, &ProbeAppModel::aboutRequested, &app, [&](const QString& credits) {
        QMessageBox about(QMessageBox::NoIcon, QStringLiteral("Sobre o Kestrava Probe"),
                          QString::fromUtf8(applicationName) + QLatin1Char(' ') + QApplication::applicationVersion());
        about.setIconPixmap(ProbeAppIcon::pixmap(64));
        about.setInformativeText(credits);
        about.setTextFormat(Qt::PlainText);
        about.exec();
    });

    // The first-run assistant's window ("welcome"): closing it stores nothing.
    std::unique_ptr<QWidget> welcome;
    ProbeWelcomeView* welcomeView = ProbeModelBinding::welcome(model, [&welcome] {
        if (welcome) welcome->close();
    });
    welcome.reset(windowAround(welcomeView, Qt::Window, QString::fromUtf8(applicationName), QStringLiteral("welcome")));
    Theme::apply(*welcome, appearance);
    auto* quitFromWelcome = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), welcome.get());
    QObject::connect(quitFromWelcome, &QShortcut::activated, &model, [&model] { model.quit(); });
    auto openWelcome = [&welcome] {
        welcome->show();
        welcome->raise();
        welcome->activateWindow();
    };

    // The panel: a popup under the tray icon, or a window of its own where
    // the desktop has no tray.
    const bool hasTray = QSystemTrayIcon::isSystemTrayAvailable();
    std::unique_ptr<QWidget> panel;
    ProbeMenuContent* panelView = ProbeModelBinding::panel(model, [&] {
        if (hasTray && panel) panel->hide();
        openWelcome();
    });
    const Qt::WindowFlags panelFlags = hasTray ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window;
    panel.reset(windowAround(panelView, panelFlags, QString::fromUtf8(applicationName), QStringLiteral("panel")));
    Theme::apply(*panel, appearance);

    std::unique_ptr<QSystemTrayIcon> tray;
    auto label = [&model] { return QStringLiteral("Kestrava Probe: ") + QString::fromStdString(model.headline()); };
    auto refreshLabel = [&] {
        if (tray) {
            tray->setIcon(statusIcon(model.statusSymbol()));
            tray->setToolTip(label());
        } else if (panel) {
            // Without a tray the window's title carries what the tray's label would.
            panel->setWindowTitle(label());
        }
    };
    if (hasTray) {
        tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(tray.get(), &QSystemTrayIcon::activated, &app, [&](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick &&
                reason != QSystemTrayIcon::Context)
                return;
            if (panel->isVisible()) {
                panel->hide();
                return;
            }
            placePopup(*panel, tray->geometry());
            panel->show();
            panel->activateWindow();
        });
    }
    QObject::connect(&model, &ProbeAppModel::changed, &app, refreshLabel);
    refreshLabel();

    // Started from the event loop, so that the alert of a second copy and
    // quitting act on a running loop.
    QTimer::singleShot(0, &app, [&] {
        const bool showWelcome = model.needsWelcome();
        model.start();
        if (anotherCopy) return;
        if (tray) tray->show();
        if (!hasTray) panel->show();
        if (showWelcome) openWelcome();
    });

    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &app, [&] {
        if (!shouldStop || !shouldStop()) return;
        stopWatch.stop();
        model.server().stop();
        logger->info("Kestrava Probe encerrado");
        logger->close();
        QCoreApplication::exit(0);
    });
    stopWatch.start(100);

    const int code = app.exec();
    if (tray) tray->hide();
    panel.reset();
    welcome.reset();
    if (model.server().isRunning()) model.server().stop();
    return code;
}

}  // namespace kestrava
