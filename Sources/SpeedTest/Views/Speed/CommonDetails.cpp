#include "SpeedTest/Views/Speed/CommonDetails.hpp"

#include "DesignSystem/Card.hpp"
#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/KeyValueRow.hpp"
#include "SpeedTest/Views/Speed/PlainTooltip.hpp"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace kestrava {

namespace {
constexpr const char* fullTextKey = "kestravaFullText";
}  // namespace

CommonDetails::CommonDetails(const SpeedTestResult& result, QWidget* parent) : QWidget(parent) {
    build(DetailRow::commonRows(result));
}

CommonDetails::CommonDetails(const std::vector<DetailRow>& rows, QWidget* parent) : QWidget(parent) { build(rows); }

std::pair<CommonDetails*, CommonDetails*> CommonDetails::fill(Card& card, const std::vector<DetailRow>& own,
                                                              const SpeedTestResult& result) {
    card.contentLayout()->setSpacing(8);
    auto* mine = new CommonDetails(own, &card);
    card.addContent(mine);
    auto* divider = new QFrame(&card);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    card.addContent(divider);
    auto* common = new CommonDetails(result, &card);
    card.addContent(common);
    return {mine, common};
}

void CommonDetails::build(const std::vector<DetailRow>& rows) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const auto& r : rows) {
        auto* row = new KeyValueRow(QString::fromStdString(r.key), QString::fromStdString(r.value), r.monospaced,
                                    r.copyable, this);
        // One line that never widens the card: a value too long for it is cut
        // with "…" and shown whole in its tooltip.
        auto* value = row->valueLabel();
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setMinimumWidth(40);
        value->setProperty(fullTextKey, value->text());
        value->installEventFilter(this);
        if (auto* copy = row->copyButton()) copy->installEventFilter(this);
        rows_.push_back(row);
        column->addWidget(row);
    }
}

bool CommonDetails::eventFilter(QObject* watched, QEvent* event) {
    if (auto* value = qobject_cast<QLabel*>(watched); value && event->type() == QEvent::Resize) {
        const QString full = value->property(fullTextKey).toString();
        const QString shown = value->fontMetrics().elidedText(full, Qt::ElideRight, value->width());
        if (shown != value->text()) value->setText(shown);
        value->setToolTip(shown == full ? QString() : PlainTooltip::of(full));
    }
    if (auto* copy = qobject_cast<CopyButton*>(watched)) {
        if (event->type() == QEvent::FocusIn) copy->setRevealed(true);
        if (event->type() == QEvent::FocusOut) {
            auto* row = qobject_cast<KeyValueRow*>(copy->parentWidget());
            copy->setRevealed(row && row->hovering());
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrava
