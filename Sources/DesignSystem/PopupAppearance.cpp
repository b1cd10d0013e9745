#include "DesignSystem/PopupAppearance.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kestrava {
namespace {

constexpr const char* followsProperty = "kestrava.popupFollowsOpener";

bool isPopupWindow(const QWidget& w) {
    if (!w.isWindow() || !w.parentWidget()) return false;
    const Qt::WindowType type = w.windowType();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::Tool;
}

// The opener's window palette: the opener itself may carry a style sheet's.
QPalette openerPalette(const QWidget& popup) { return popup.parentWidget()->window()->palette(); }

}  // namespace

void PopupAppearance::install() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    if (app->findChild<PopupAppearance*>(QString(), Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new PopupAppearance(app));
}

void PopupAppearance::follow(QWidget& popup) {
    if (!popup.parentWidget()) return;
    popup.setProperty(followsProperty, true);
    const QPalette wanted = openerPalette(popup);
    if (popup.palette() != wanted || !popup.testAttribute(Qt::WA_SetPalette)) popup.setPalette(wanted);
    // Under an opener with a style sheet (a styled button) the pop-up's
    // children are styled too, and Qt hands a palette change neither to a
    // styled widget nor to its children: those take it here. A widget with a
    // sheet of its own follows its parent by itself (ButtonStyle).
    const auto children = popup.findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->isWindow() || child->window() != &popup || !child->styleSheet().isEmpty()) continue;
        const QWidget* parent = child->parentWidget();
        const bool cutOff =
            child->testAttribute(Qt::WA_StyleSheet) || (parent && parent->testAttribute(Qt::WA_StyleSheet));
        if (cutOff && child->palette() != wanted) child->setPalette(wanted);
    }
}

bool PopupAppearance::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::Show && type != QEvent::PaletteChange && type != QEvent::Polish) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::PaletteChange) {
        // A window turned light or dark: its open or cached pop-ups follow.
        if (!widget->isWindow()) return false;
        const auto children = widget->findChildren<QWidget*>();
        for (QWidget* child : children)
            if (child->property(followsProperty).toBool() && child->window() != widget->window() &&
                child->parentWidget() && child->parentWidget()->window() == widget)
                follow(*child);
        return false;
    }
    if (isPopupWindow(*widget)) follow(*widget);
    return false;
}

}  // namespace kestrava
