#include "TrayApplication.hpp"

#include "DesignSystem/Runtime/QtMainExecutor.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeMenuBar/Model/ProbeAppModel.hpp"
#include "ProbeMenuBar/Views/PopupPlacement.hpp"
#include "ProbeMenuBar/Views/ProbeAppIcon.hpp"
#include "ProbeMenuBar/Views/ProbeDialog.hpp"
#include "ProbeMenuBar/Views/ProbeMenuContent.hpp"
#include "ProbeMenuBar/Views/ProbeModelBinding.hpp"
#include "ProbeMenuBar/Views/ProbeWelcomeView.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QResizeEvent>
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

// Lays the one view a top-level window holds out at the view's own size.
void holdView(QWidget* window, QWidget* content) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    content->setParent(window);
    layout->addWidget(content);
    window->setAttribute(Qt::WA_QuitOnClose, false);
}

// A top-level window that takes the size of the one view it holds.
QWidget* windowAround(QWidget* content, Qt::WindowFlags flags, const QString& title, const QString& role) {
    auto* window = new QWidget(nullptr, flags);
    holdView(window, content);
    window->setWindowTitle(title);
    window->setWindowRole(role);
    return window;
}

// The panel's window: a popup by the tray icon, or, where the desktop has no
// tray, a normal window that closing minimises (it is the probe's only way
// back, so it never disappears while the probe runs). A popup keeps the edge
// that faces its icon still as its content grows and shrinks.
class PanelWindow : public QWidget {
public:
    PanelWindow(QWidget* content, const QString& title) : QWidget(nullptr, Qt::Window) {
        holdView(this, content);
        setWindowTitle(title);
        setWindowRole(QStringLiteral("panel"));
    }

    bool isPopup() const { return popup_; }
    void setPopup(bool popup) {
        if (popup == popup_ && windowHandle()) return;
        popup_ = popup;
        // A popup has no frame of its own: a hairline keeps it apart from a
        // light desktop.
        layout()->setContentsMargins(popup ? QMargins(1, 1, 1, 1) : QMargins());
        // A window follows its view's size through the layout; a popup sizes
        // itself with its place in one step (see event()).
        layout()->setSizeConstraint(popup ? QLayout::SetNoConstraint : QLayout::SetFixedSize);
        if (popup) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        const bool wasVisible = isVisible();
        setWindowFlags(popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window);
        // A window minimised before the tray came would stay so as a popup.
        if (popup) setWindowState(Qt::WindowNoState);
        setWindowRole(QStringLiteral("panel"));
        if (wasVisible && !popup) show();
    }

    // Opens the popup against the icon (the pointer when the desktop does
    // not tell where the icon is).
    void popUpAt(const QRect& icon) {
        anchor_ = icon.isValid() ? icon : QRect(QCursor::pos(), QSize(1, 1));
        place(sizeHint());
        show();
        raise();
        activateWindow();
    }

    // Brings the window back from wherever it is (minimised, behind others).
    void comeForward() {
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (popup_) return QWidget::closeEvent(event);
        event->ignore();
        showMinimized();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (popup_ && event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Growing and then moving would be two changes on the screen, and for a
    // moment the popup would cover its icon or run off the screen's edge.
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (popup_ && event->type() == QEvent::LayoutRequest) place(sizeHint());
        return handled;
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (popup_ && isVisible()) place(size());
    }
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (!popup_) return;
        QPainter painter(this);
        painter.setPen(QPen(Theme::separator(palette()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    void place(const QSize& wanted) {
        QScreen* screen = QGuiApplication::screenAt(anchor_.center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect whole = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
        const QRect free = screen ? screen->availableGeometry() : whole;
        const QRect target(PopupPlacement::topLeft(anchor_, whole, free, wanted), wanted);
        if (target != geometry()) setGeometry(target);
    }

    bool popup_ = false;
    QRect anchor_;
};

// Keeps a window that grows (a notice came) inside its screen's free area.
class KeepOnScreen : public QObject {
public:
    explicit KeepOnScreen(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }
    void keep() {
        if (!window_.isVisible()) return;
        QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect free = screen->availableGeometry();
        const QRect outer = window_.frameGeometry();
        if (outer.bottom() > free.bottom() || outer.top() < free.top())
            window_.move(outer.left(), std::max(free.top(), free.bottom() - outer.height() + 1));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Resize) keep();
        return false;
    }

private:
    QWidget& window_;
};

// Tray panels are light on some desktops and dark on others, and Qt cannot
// tell which: a mid grey reads on both.
QIcon statusIcon(const std::string& symbol) {
    QIcon icon;
    const QColor color(138, 138, 138);
    for (int size : {16, 22, 24, 32, 48}) icon.addPixmap(SymbolIcon::pixmap(symbol, color, size, 1));
    return icon;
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
    // Set once the model ends the application (quit, or another copy runs).
    bool ending = false;
    ProbeAppModel::Environment environment = ProbeAppModel::Environment::system(executor);
    environment.terminate = [&ending] {
        ending = true;
        QCoreApplication::exit(0);
    };
    ProbeAppModel model(UserDefaults::standard(), configuration, logger, std::move(environment));

    QObject::connect(&model, &ProbeAppModel::alreadyRunning, &app,
                     [&](const QString& message, const QString& informative) {
                         std::unique_ptr<ProbeDialog> alert(
                             ProbeDialog::alert(QString::fromUtf8(applicationName), message, informative));
                         Theme::apply(*alert, appearance);
                         alert->exec();
                     });
    QObject::connect(&model, &ProbeAppModel::aboutRequested, &app, [&](const QString& credits) {
        std::unique_ptr<ProbeDialog> about(
            ProbeDialog::about(QString::fromUtf8(applicationName),
                               QStringLiteral("Versão ") + QApplication::applicationVersion(), credits));
        Theme::apply(*about, appearance);
        about->exec();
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
    // The assistant takes at most its screen's free height (the steps scroll
    // beyond it) and stays inside that area.
    auto* keepWelcome = new KeepOnScreen(*welcome);
    auto fitWelcome = [&welcome, welcomeView, keepWelcome] {
        QScreen* screen = welcome->screen() ? welcome->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect free = screen->availableGeometry();
        // The window manager's title bar, once it is known; a usual one before.
        const int frame = welcome->isVisible() ? welcome->frameGeometry().height() - welcome->height() : 32;
        welcomeView->setAvailableHeight(free.height() - std::max(frame, 0));
        welcome->adjustSize();
        keepWelcome->keep();
    };
    auto openWelcome = [&welcome, fitWelcome] {
        fitWelcome();
        welcome->show();
        welcome->raise();
        welcome->activateWindow();
        // Measured again once the window manager framed it.
        QTimer::singleShot(400, welcome.get(), fitWelcome);
    };
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QObject::connect(screen, &QScreen::availableGeometryChanged, welcome.get(), fitWelcome);

    // The panel: a popup by the tray icon, or a window of its own while the
    // desktop has no tray. The tray may come and go while the probe runs.
    std::unique_ptr<PanelWindow> panel;
    std::unique_ptr<QSystemTrayIcon> tray;
    ProbeMenuContent* panelView = ProbeModelBinding::panel(model, [&] {
        if (panel && panel->isPopup()) panel->hide();
        openWelcome();
    });
    panel = std::make_unique<PanelWindow>(panelView, QString::fromUtf8(applicationName));
    Theme::apply(*panel, appearance);

    auto label = [&model] { return QStringLiteral("Kestrava Probe: ") + QString::fromStdString(model.headline()); };
    auto refreshLabel = [&] {
        if (tray) {
            tray->setIcon(statusIcon(model.statusSymbol()));
            tray->setToolTip(label());
        }
        // Without a tray the window's title carries what the tray's label would.
        if (panel) panel->setWindowTitle(tray ? QString::fromUtf8(applicationName) : label());
    };
    bool running = false;
    auto useTray = [&](bool available) {
        if (available == (tray != nullptr)) return;
        if (available) {
            tray = std::make_unique<QSystemTrayIcon>();
            QObject::connect(tray.get(), &QSystemTrayIcon::activated, &app,
                             [&](QSystemTrayIcon::ActivationReason reason) {
                                 if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick &&
                                     reason != QSystemTrayIcon::Context)
                                     return;
                                 if (panel->isVisible()) {
                                     panel->hide();
                                     return;
                                 }
                                 panel->popUpAt(tray->geometry());
                             });
            panel->hide();
            panel->setPopup(true);
            refreshLabel();
            if (!running) return;
            tray->show();
            logger->info("Área de notificação encontrada: o painel abre pelo ícone");
        } else {
            tray.reset();
            panel->setPopup(false);
            refreshLabel();
            if (!running) return;
            // The window is the only way back to the probe now.
            panel->comeForward();
            logger->info("Sem área de notificação: o painel fica numa janela");
        }
    };
    useTray(QSystemTrayIcon::isSystemTrayAvailable());
    if (!tray) panel->setPopup(false);
    QObject::connect(&model, &ProbeAppModel::changed, &app, refreshLabel);
    refreshLabel();

    // A second copy was started: the panel (and the assistant while it is due) come forward.
    QObject::connect(&model, &ProbeAppModel::showRequested, &app, [&] {
        if (tray)
            panel->popUpAt(tray->geometry());
        else
            panel->comeForward();
        if (model.needsWelcome()) openWelcome();
    });

    // Qt tells no change of the tray's presence: it is looked at now and then.
    QTimer trayWatch;
    QObject::connect(&trayWatch, &QTimer::timeout, &app, [&] {
        if (running) useTray(QSystemTrayIcon::isSystemTrayAvailable());
    });
    trayWatch.start(1000);

    // Started from the event loop, so that the alert of a second copy and
    // quitting act on a running loop.
    QTimer::singleShot(0, &app, [&] {
        const bool showWelcome = model.needsWelcome();
        model.start();
        if (ending) return;
        running = true;
        if (!tray && showWelcome) {
            // Both windows at once: side by side, the assistant first, where
            // the screen is wide enough.
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect free = screen->availableGeometry();
                constexpr int gap = 16;
                const int width = ProbeWelcomeView::contentWidth + gap + panel->sizeHint().width();
                if (width <= free.width()) {
                    const int left = free.left() + (free.width() - width) / 2;
                    welcome->move(left, free.top());
                    panel->move(left + ProbeWelcomeView::contentWidth + gap, free.top());
                }
            }
        }
        if (tray)
            tray->show();
        else
            panel->show();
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
