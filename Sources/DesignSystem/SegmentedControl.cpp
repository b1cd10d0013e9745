#include "DesignSystem/SegmentedControl.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

namespace kestrava {
namespace {

QColor raisedFill(const QPalette& p) {
    // Light: the card's white; dark: a step lighter than the inset, never the accent.
    return Theme::appearance(p) == Appearance::dark ? Theme::mix(DS::cardFill(p), Qt::white, 0.22) : DS::cardFill(p);
}

// A disabled segment's text: the tone of other disabled texts, at 3:1 on the
// inset (on a card or the page) and on the chosen one's raised fill. (A faded
// copy of the enabled tone fell to 1.3:1.)
QColor disabledInk(const QPalette& p, bool chosen) {
    QColor ink = Theme::disabledText(p);
    if (!chosen) return ink;
    const QColor fill = raisedFill(p);
    for (int step = 0; step < 30 && Theme::contrast(ink, fill) < 3.1; ++step)
        ink.setAlphaF(std::min(1.0f, ink.alphaF() + 0.02f));
    return ink;
}

class Segment : public QPushButton {
public:
    Segment(const QString& title, QWidget* parent) : QPushButton(title, parent) {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover, true);
        setFont(Typography::font(TextStyle::callout));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics m(bold);
        return {m.horizontalAdvance(text()) + 16, std::max(22, m.height() + 8)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The control's palette: a segment's own never carries a style sheet.
        const QPalette& pal = parentWidget() ? parentWidget()->palette() : palette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = SegmentedControl::radius - SegmentedControl::inset;
        const QColor base = Theme::primary(pal);
        if (isChecked()) {
            p.setPen(QPen(DS::cardStroke(pal), 1));
            p.setBrush(raisedFill(pal));
            p.drawRoundedRect(r, radius, radius);
        } else if (underMouse() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withOpacity(base, 0.06));
            p.drawRoundedRect(r, radius, radius);
        }
        QFont f = font();
        if (isChecked()) f.setWeight(QFont::DemiBold);
        p.setFont(f);
        QColor ink = isChecked() ? base : Theme::secondary(pal);
        if (!isEnabled()) ink = disabledInk(pal, isChecked());
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Theme::focusRing(pal), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        }
    }
};

}  // namespace

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(2);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], this);
        segment->installEventFilter(this);
        row->addWidget(segment);
        segments_.push_back(segment);
        connect(segment, &QPushButton::clicked, this, [this, i] {
            setCurrentIndex(i);
            emit chosen(i);
        });
    }
}

int SegmentedControl::currentIndex() const {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

void SegmentedControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    for (std::size_t i = 0; i < segments_.size(); ++i) segments_[i]->setChecked(static_cast<int>(i) == index);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DS::cardStroke(palette()), 1));
    p.setBrush(DS::insetFill(palette()));
    p.drawRoundedRect(r, radius, radius);
}

// Left and Right move the choice like a radio group.
bool SegmentedControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
    const auto it = std::find(segments_.begin(), segments_.end(), watched);
    if (it == segments_.end()) return false;
    int index = static_cast<int>(it - segments_.begin());
    for (int step = 0; step < count(); ++step) {
        index += key == Qt::Key_Left ? -1 : 1;
        if (index < 0 || index >= count()) return true;
        QPushButton* next = segments_[static_cast<std::size_t>(index)];
        if (!next->isEnabled()) continue;
        next->setFocus(Qt::TabFocusReason);
        next->click();
        return true;
    }
    return true;
}

}  // namespace kestrava
