#include "DesignSystem/DesignStyle.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/ComboRowDelegate.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/MenuRows.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace kestrava {
namespace {
constexpr int scrollBarExtent = 10;
constexpr int comboChevron = 10;
constexpr int comboChevronRoom = 26;
// Of a disabled symbol, about what the disabled texts keep of theirs.
constexpr double disabledSymbolOpacity = 0.4;

// The window that holds a combo box's list.
bool isComboList(const QWidget* widget) { return widget && widget->inherits("QComboBoxPrivateContainer"); }

// A pop-up's edge: it stands out from what the pop-up opens over.
void paintPopupEdge(QPainter& painter, const QRect& rect, const QPalette& palette) {
    painter.save();
    painter.setPen(QPen(Theme::popupEdge(palette), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

// Pop-ups lie on the page's colour with an edge that stands out from what they open over.
void paintPopup(QPainter& painter, const QRect& rect, const QPalette& palette) {
    painter.fillRect(rect, Theme::windowBackground(palette));
    paintPopupEdge(painter, rect, palette);
}

// A check box's or radio button's mark, drawn from the option's palette (Fusion
// edges it in a shade of the window, lost on a dark page): the box's edge at
// 3:1 on the card, inset and page, stronger while it is available; chosen, it
// is filled with the accent under a white mark, faded when disabled.
void paintIndicator(QPainter& painter, const QStyleOption& option, bool round) {
    const QPalette& p = option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool on = option.state & (QStyle::State_On | QStyle::State_NoChange);
    const QColor accent = Theme::accent(p);
    const QColor edge = Theme::readable(enabled ? Theme::secondary(p) : Theme::tertiary(p), p, 3.0);
    const QRectF r = QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5);
    const double radius = round ? r.width() / 2 : 3;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (on && enabled) {
        painter.setBrush(accent);
        painter.setPen(QPen(Theme::focusRing(p), 1));
    } else {
        painter.setBrush(on ? ButtonStyle::disabledFill(accent, p) : Theme::controlBackground(p));
        painter.setPen(QPen(edge, 1));
    }
    painter.drawRoundedRect(r, radius, radius);
    if (on) {
        const QColor mark = enabled ? QColor(Qt::white) : ButtonStyle::disabledFilledText(p);
        const double w = r.width();
        if (round) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawEllipse(r.center(), w * 0.2, w * 0.2);
        } else {
            painter.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            if (option.state & QStyle::State_NoChange) {
                painter.drawLine(QPointF(r.left() + w * 0.25, r.center().y()),
                                 QPointF(r.right() - w * 0.25, r.center().y()));
            } else {
                const QPointF tick[] = {{r.left() + w * 0.22, r.top() + w * 0.52},
                                        {r.left() + w * 0.42, r.top() + w * 0.72},
                                        {r.left() + w * 0.78, r.top() + w * 0.3}};
                painter.drawPolyline(tick, 3);
            }
        }
    }
    painter.restore();
}
}  // namespace

DesignStyle::DesignStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void DesignStyle::install() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (qobject_cast<DesignStyle*>(QApplication::style())) return;
    QApplication::setStyle(new DesignStyle);
}

void DesignStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A combo list takes the design's rows. (Qt's menu-like delegate also
    // paints with the application's palette, not the window's: light rows in
    // a dark window; the design's paints with the list's own palette.)
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QAbstractItemDelegate* delegate = combo->itemDelegate();
        const char* kind = delegate ? delegate->metaObject()->className() : "";
        if (qstrcmp(kind, "QComboMenuDelegate") == 0 || qstrcmp(kind, "QComboBoxDelegate") == 0)
            combo->setItemDelegate(new ComboRowDelegate(combo));
        // The rows lie on the pop-up's fill, the page's colour, like menus and popovers.
        combo->view()->viewport()->setBackgroundRole(QPalette::Window);
        combo->view()->setBackgroundRole(QPalette::Window);
    }
}

int DesignStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* data) const {
    // A menu-like combo list takes a fresh menu's palette, the application's,
    // whatever window it opens from; a plain list takes the combo's.
    if (hint == SH_ComboBox_Popup) return 0;
    // The list's frame is drawn as a pop-up's edge (see drawControl).
    if (hint == SH_ComboBox_PopupFrameStyle) return QFrame::StyledPanel | QFrame::Plain;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

int DesignStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ScrollBarExtent) return scrollBarExtent;
    if (metric == PM_ScrollBarSliderMin) return 24;
    // A combo list's frame: the pop-up's edge and the room around its rows.
    if (metric == PM_DefaultFrameWidth && isComboList(widget)) return ComboRowDelegate::inset;
    // A menu leaves the same room around its rows as a combo list.
    if (metric == PM_MenuPanelWidth) return MenuRows::panelWidth;
    if (metric == PM_MenuHMargin || metric == PM_MenuVMargin) return MenuRows::margin;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect DesignStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                  const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        // No arrow buttons: the whole groove is the track of the thumb.
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (bar) {
            const QRect r = bar->rect;
            const bool horizontal = bar->orientation == Qt::Horizontal;
            const int length = horizontal ? r.width() : r.height();
            switch (sub) {
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine: return {};
            case SC_ScrollBarGroove: return r;
            case SC_ScrollBarSlider:
            case SC_ScrollBarAddPage:
            case SC_ScrollBarSubPage: {
                const int range = bar->maximum - bar->minimum;
                const int minimum = pixelMetric(PM_ScrollBarSliderMin, option, widget);
                int thumb =
                    range <= 0
                        ? length
                        : static_cast<int>(static_cast<qint64>(length) * bar->pageStep / (range + bar->pageStep));
                thumb = std::clamp(thumb, std::min(minimum, length), length);
                const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                          length - thumb, bar->upsideDown);
                QRect slider = horizontal ? QRect(r.left() + start, r.top(), thumb, r.height())
                                          : QRect(r.left(), r.top() + start, r.width(), thumb);
                if (sub == SC_ScrollBarSlider) return slider;
                if (sub == SC_ScrollBarSubPage)
                    return horizontal ? QRect(r.left(), r.top(), start, r.height())
                                      : QRect(r.left(), r.top(), r.width(), start);
                return horizontal ? QRect(slider.right() + 1, r.top(), r.right() - slider.right(), r.height())
                                  : QRect(r.left(), slider.bottom() + 1, r.width(), r.bottom() - slider.bottom());
            }
            default: break;
            }
        }
    }
    if (control == CC_ComboBox && sub == SC_ComboBoxArrow) {
        const QRect r = option->rect;
        return {r.right() - comboChevronRoom + 1, r.top(), comboChevronRoom, r.height()};
    }
    if (control == CC_ComboBox && sub == SC_ComboBoxEditField) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo && !combo->editable) return option->rect.adjusted(8, 2, -comboChevronRoom, -2);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void DesignStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (bar) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillRect(bar->rect, Theme::windowBackground(bar->palette));
            const QColor ink = Theme::primary(bar->palette);
            const bool active = (bar->state & State_MouseOver) || (bar->activeSubControls & SC_ScrollBarSlider);
            QRectF thumb = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2, 2, -2, -2);
            if (bar->maximum > bar->minimum && thumb.isValid()) {
                const double radius = std::min(thumb.width(), thumb.height()) / 2;
                painter->setPen(Qt::NoPen);
                painter->setBrush(Theme::withOpacity(ink, active ? 0.45 : 0.3));
                painter->drawRoundedRect(thumb, radius, radius);
            }
            painter->restore();
            return;
        }
    }
    if (control == CC_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo && !combo->editable) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const QColor text = Theme::primary(combo->palette);
            const bool enabled = combo->state & State_Enabled;
            const double fillOpacity = !enabled                           ? 0.04
                                       : (combo->state & State_Sunken)    ? 0.18
                                       : (combo->state & State_MouseOver) ? 0.11
                                                                          : 0.06;
            const QRectF r = QRectF(combo->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            const double radius = DS::Radius::small;
            painter->setBrush(Theme::withOpacity(text, fillOpacity));
            painter->setPen(QPen(Theme::withOpacity(text, 0.22), 1));
            painter->drawRoundedRect(r, radius, radius);
            if (combo->state & State_HasFocus) {
                painter->setBrush(Qt::NoBrush);
                painter->setPen(QPen(Theme::focusRing(combo->palette), 2));
                painter->drawRoundedRect(QRectF(combo->rect).adjusted(1, 1, -1, -1), radius, radius);
            }
            const QRect arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
            const QRectF mark(arrow.center().x() - comboChevron / 2.0 - 2, arrow.center().y() - comboChevron / 2.0,
                              comboChevron, comboChevron);
            SymbolIcon::paint(*painter, mark, "chevron.down",
                              Theme::withOpacity(Theme::secondary(combo->palette), enabled ? 1 : 0.5), comboChevron);
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QSize DesignStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const {
    if (type == CT_MenuItem)
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            return MenuRows::size(*item, size, *this);
    QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_PushButton)
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option);
            b && !b->icon.isNull() && !b->text.isEmpty())
            out.rwidth() += iconGap - 4;  // Fusion leaves 4
    if (type == CT_ComboBox)
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option); combo && !combo->editable) {
            // Room for the text between the left padding and the chevron; the
            // label is drawn one pixel inside the field on each side.
            const int wanted = size.width() + 8 + comboChevronRoom + 2;
            out.setWidth(std::max(out.width(), wanted));
        }
    return out;
}

void DesignStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == CE_PushButtonLabel) {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (b && !b->icon.isNull() && !b->text.isEmpty()) {
            // The symbol and the text as one centred group, with room between them.
            const QRect r = b->rect;
            const QSize icon = b->iconSize;
            QString shown = b->text;
            shown.remove(QLatin1Char('&'));
            const int textWidth = b->fontMetrics.horizontalAdvance(shown);
            const int x = std::max(r.left(), r.left() + (r.width() - (icon.width() + iconGap + textWidth)) / 2);
            const bool enabled = b->state & State_Enabled;
            const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPixmap pixmap = b->icon.pixmap(icon, ratio, enabled ? QIcon::Normal : QIcon::Disabled,
                                                  (b->state & State_On) ? QIcon::On : QIcon::Off);
            painter->drawPixmap(QRect(QPoint(x, r.top() + (r.height() - icon.height()) / 2), icon), pixmap);
            const QRect text(x + icon.width() + iconGap, r.top(),
                             std::max(0, r.right() - x - icon.width() - iconGap + 1), r.height());
            drawItemText(painter, text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, b->palette, enabled,
                         b->text, QPalette::ButtonText);
            return;
        }
    }
    if (element == CE_CheckBoxLabel || element == CE_RadioButtonLabel) {
        // The label in the design's text tones: disabled, the tertiary one
        // (3:1), like other disabled texts, not Qt's faint disabled group.
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton label = *b;
            label.palette.setColor(QPalette::WindowText, (b->state & State_Enabled) ? Theme::primary(b->palette)
                                                                                    : Theme::tertiary(b->palette));
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
    }
    if (element == CE_ComboBoxLabel && !(option->state & State_Enabled)) {
        // Qt takes the label from the button text, which a plain button's
        // lighter face makes stronger: the combo's own fill takes other
        // disabled texts' tone.
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option); combo && !combo->editable) {
            QStyleOptionComboBox label = *combo;
            label.palette.setColor(QPalette::ButtonText, Theme::disabledText(combo->palette));
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
    }
    if (element == CE_MenuItem)
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            MenuRows::paint(*painter, *item, *this);
            return;
        }
    // The panel's fill lies under a menu's margins and empty area.
    if (element == CE_MenuEmptyArea || element == CE_MenuHMargin || element == CE_MenuVMargin) return;
    if (element == CE_ShapedFrame && isComboList(widget)) {
        paintPopup(*painter, option->rect, option->palette);
        return;
    }
    if (element == CE_ShapedFrame) {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine)) {
            // A hairline in the separator colour, not a sunken full-contrast line.
            const QRect r = frame->rect;
            const QRect line = frame->frameShape == QFrame::HLine ? QRect(r.left(), r.center().y(), r.width(), 1)
                                                                  : QRect(r.center().x(), r.top(), 1, r.height());
            painter->fillRect(line, Theme::separator(frame->palette));
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QPixmap DesignStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const {
    if (mode != QIcon::Disabled || pixmap.isNull()) return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
    QPixmap faded(pixmap.size());
    faded.setDevicePixelRatio(pixmap.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(disabledSymbolOpacity);
    painter.drawPixmap(0, 0, pixmap);
    return faded;
}

void DesignStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    if (element == PE_PanelMenu) {
        paintPopup(*painter, option->rect, option->palette);
        return;
    }
    if (element == PE_FrameMenu) {
        paintPopupEdge(*painter, option->rect, option->palette);
        return;
    }
    if (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) {
        paintIndicator(*painter, *option, element == PE_IndicatorRadioButton);
        return;
    }
    if (element == PE_FrameFocusRect) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Theme::focusRing(option->palette), 2));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 4, 4);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace kestrava
