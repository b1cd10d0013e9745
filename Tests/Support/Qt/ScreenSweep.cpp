#include "ScreenSweep.hpp"

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "LayoutSettle.hpp"
#include "OffscreenRender.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace kestrava::test {
namespace {

bool visibleIn(const QWidget* w, const QWidget& window) {
    return w->isVisibleTo(&window) && w->width() > 0 && w->height() > 0;
}

// Whether `w` or one of its ancestors up to the window carries one of the names.
bool named(const QWidget* w, const QStringList& names) {
    for (; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && names.contains(w->objectName())) return true;
    return false;
}

QString describe(const QWidget* w) {
    QString text;
    if (auto* l = qobject_cast<const TextLabel*>(w))
        text = l->text();
    else if (auto* q = qobject_cast<const QLabel*>(w))
        text = q->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* e = qobject_cast<const QLineEdit*>(w))
        text = e->text().isEmpty() ? e->placeholderText() : e->text();
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentText();
    if (text.isEmpty()) text = w->accessibleName();
    QString name = w->objectName().isEmpty() ? QString() : "#" + w->objectName();
    return QString("%1%2 “%3”").arg(w->metaObject()->className(), name, text.left(60));
}

// The widget's rectangle in the window's coordinates, cut to what the scroll
// areas around it show.
QRect shownRect(const QWidget* w, const QWidget& window) {
    QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
            const QWidget* port = area->viewport();
            r = r.intersected(QRect(port->mapTo(&window, QPoint(0, 0)), port->size()));
        }
    return r;
}

bool isText(const QWidget* w) {
    if (auto* l = qobject_cast<const TextLabel*>(w)) return !l->text().isEmpty();
    if (auto* q = qobject_cast<const QLabel*>(w)) return !q->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

bool isControl(const QWidget* w) {
    if (w->focusPolicy() == Qt::NoFocus) return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) ||
           (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
}

// A page that must show its whole width: one whose sideways bar is off, or
// that scrolls down. A strip that scrolls only sideways may be wider.
bool keepsItsWidth(const QAbstractScrollArea* area) {
    if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) return true;
    if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) return false;
    return area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

bool inside(const QWidget* w, const QWidget* maybeAncestor) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == maybeAncestor) return true;
    return false;
}

// Room a label would have beside the widgets of its row, at each level up to
// three containers above it: the width its row leaves free.
int roomBeside(const QWidget* label) {
    int best = 0;
    const QWidget* item = label;
    for (int level = 0; level < 3 && item->parentWidget(); ++level) {
        const QWidget* parent = item->parentWidget();
        if (qobject_cast<const QAbstractScrollArea*>(parent)) break;
        const QRect band = item->geometry();
        int used = 0;
        int count = 0;
        for (auto* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() || !child->isVisibleTo(parent)) continue;
            const QRect g = child->geometry();
            if (g.bottom() < band.top() || g.top() > band.bottom()) continue;
            used += g.width();
            ++count;
        }
        int spacing = parent->layout() ? std::max(0, parent->layout()->spacing()) : 0;
        QMargins margins = parent->layout() ? parent->layout()->contentsMargins() : QMargins();
        int free = parent->width() - margins.left() - margins.right() - used - spacing * std::max(0, count - 1);
        best = std::max(best, free);
        if (parent->isWindow()) break;
        item = parent;
    }
    return best;
}

// A few passes of the event loop for the timers a change starts, then until
// the window's layout holds still: on a busy machine a relayout posted by the
// last change may not have run after the fixed time, and a picture taken
// then shows a card still at its former height.
void settle(QWidget& window) {
    QCoreApplication::sendPostedEvents();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    // A live screen may keep moving (a clock, a growing list): its picture
    // is then of whatever moment, as before.
    if (!settleLayout(window, std::chrono::seconds(2)))
        std::fprintf(stderr, "screen sweep: the layout still moved after 2 s\n");
}

struct Shot {
    std::unique_ptr<QWidget> window;
    QWidget* screen = nullptr;
};

Shot host(const std::function<QWidget*(QWidget*)>& make, Appearance appearance, int width,
          const SweepOptions& options) {
    Shot shot;
    shot.window = std::make_unique<QWidget>();
    QWidget& window = *shot.window;
    // The appearance comes first, so the screen is built inside it.
    Theme::apply(window, appearance);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    shot.screen = make(&window);
    column->addWidget(shot.screen);
    window.resize(width, 600);
    window.show();
    settle(window);
    auto layOut = [&] {
        column->activate();
        int height = window.hasHeightForWidth() ? window.heightForWidth(width) : window.sizeHint().height();
        height = std::clamp(std::max(height, window.minimumSizeHint().height()), 100, options.maxHeight);
        window.resize(width, height);
        column->activate();
        settle(window);
    };
    layOut();
    if (options.prepare) {
        options.prepare(*shot.screen);
        layOut();
    }
    return shot;
}

QImage picture(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Compared over the rows both pictures have: a live screen may have grown by a
// row of events between the two, which says nothing of its colours.
double differingShare(const QImage& a, const QImage& b) {
    if (a.width() != b.width()) return 1;
    const int rows = std::min(a.height(), b.height());
    if (rows == 0) return 1;
    qint64 differ = 0;
    for (int y = 0; y < rows; ++y) {
        auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (colorDistance(QColor(pa[x]), QColor(pb[x])) > 40) ++differ;
    }
    return double(differ) / double(qint64(a.width()) * rows);
}

}  // namespace

QStringList layoutFaults(QWidget& window, const SweepOptions& options) {
    QStringList faults;
    const QRect bounds = window.rect();
    QList<QWidget*> all = window.findChildren<QWidget*>();
    QList<QWidget*> texts;
    for (QWidget* w : all) {
        if (w->isWindow() || !visibleIn(w, window)) continue;
        if (isControl(w)) {
            QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
            // Inside a page that scrolls down, a control may be below the fold
            // but never past the page's sides.
            const QAbstractScrollArea* page = nullptr;
            for (const QWidget* p = w->parentWidget(); p && p != &window && !page; p = p->parentWidget())
                if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) page = area;
            if (!page && !bounds.contains(r))
                faults << QString("%1 leaves the window (%2,%3 %4×%5 in %6×%7)")
                              .arg(describe(w))
                              .arg(r.x())
                              .arg(r.y())
                              .arg(r.width())
                              .arg(r.height())
                              .arg(bounds.width())
                              .arg(bounds.height());
            if (page && keepsItsWidth(page)) {
                const QWidget* port = page->viewport();
                const QRect inPort(w->mapTo(port, QPoint(0, 0)), w->size());
                const QRect portInWindow(port->mapTo(&window, QPoint(0, 0)), port->size());
                auto* scroll = qobject_cast<const QScrollArea*>(page);
                const int shift = scroll && scroll->horizontalScrollBar() ? scroll->horizontalScrollBar()->value() : 0;
                if (inPort.left() + shift < 0 || inPort.right() + shift > port->width() ||
                    portInWindow.right() > bounds.right())
                    faults << QString("%1 leaves the page sideways (%2…%3 px in a %4 px page)")
                                  .arg(describe(w))
                                  .arg(inPort.left() + shift)
                                  .arg(inPort.right() + shift)
                                  .arg(port->width());
            }
        }
        if (shownRect(w, window).isEmpty()) continue;

        if (auto* l = qobject_cast<TextLabel*>(w); l && !named(l, options.truncationAllowed)) {
            if (l->isTruncated(l->width())) {
                int need = l->maxLines() == 1 ? l->sizeHint().width() : 0;
                int room = roomBeside(l);
                if (l->maxLines() != 1 || l->width() + room >= need)
                    faults << QString("%1 is cut at %2 px with %3 px free beside it")
                                  .arg(describe(l))
                                  .arg(l->width())
                                  .arg(room);
            }
        }
        if (auto* q = qobject_cast<QLabel*>(w);
            q && !q->wordWrap() && !q->text().isEmpty() && !named(q, options.truncationAllowed)) {
            if (q->sizeHint().width() > q->width() + 1)
                faults << QString("%1 is clipped: %2 px wide for %3 px of text")
                              .arg(describe(q))
                              .arg(q->width())
                              .arg(q->sizeHint().width());
        }
        if (isText(w)) texts << w;

        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && keepsItsWidth(area)) {
            if (area->widget()->width() > area->viewport()->width() + 1)
                faults << QString("%1 is wider than its page: %2 px of content in %3 px")
                              .arg(describe(area))
                              .arg(area->widget()->width())
                              .arg(area->viewport()->width());
        }
    }
    for (int i = 0; i < texts.size(); ++i) {
        for (int j = i + 1; j < texts.size(); ++j) {
            QWidget* a = texts[i];
            QWidget* b = texts[j];
            if (inside(a, b) || inside(b, a)) continue;
            if (named(a, options.overlapAllowed) || named(b, options.overlapAllowed)) continue;
            QRect overlap = shownRect(a, window).intersected(shownRect(b, window));
            if (overlap.width() > 2 && overlap.height() > 2)
                faults << QString("%1 and %2 overlap by %3×%4 px")
                              .arg(describe(a), describe(b))
                              .arg(overlap.width())
                              .arg(overlap.height());
        }
    }
    return faults;
}

void sweepScreen(const QString& folder, const QString& name, const std::function<QWidget*(QWidget*)>& make,
                 const SweepOptions& options) {
    std::vector<int> widths =
        options.widths.empty() ? std::vector<int>(kSweepWidths.begin(), kSweepWidths.end()) : options.widths;
    for (int width : widths) {
        QImage madeDark;
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            Shot shot = host(make, appearance, width, options);
            QImage image = picture(*shot.window);
            saveScreenshot(image, folder, QString("%1-%2").arg(name).arg(width), appearance);
            if (appearance == Appearance::dark) madeDark = image;
            for (const QString& fault : layoutFaults(*shot.window, options))
                ADD_FAILURE() << name.toStdString() << " at " << width << " px ("
                              << (appearance == Appearance::dark ? "dark" : "light") << "): " << fault.toStdString();
        }
        Shot shot = host(make, Appearance::light, width, options);
        Theme::apply(*shot.window, Appearance::dark);
        settle(*shot.window);
        shot.window->layout()->activate();
        settle(*shot.window);
        QImage switched = picture(*shot.window);
        saveScreenshot(switched, folder, QString("%1-%2-switched").arg(name).arg(width), Appearance::dark);
        if (options.compareSwitched) {
            double share = differingShare(switched, madeDark);
            EXPECT_LE(share, options.switchedTolerance)
                << name.toStdString() << " at " << width << " px: switched to dark, " << share * 100
                << " % of its pixels differ from the window made dark (colours kept from construction?)";
        }
    }
}

}  // namespace kestrava::test
