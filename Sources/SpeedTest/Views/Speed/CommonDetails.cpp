#include "SpeedTest/Views/Speed/CommonDetails.hpp"

#include "DesignSystem/Card.hpp"
#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/KeyValueRow.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace kestrava {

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
        // A value never widens the card: one too long for its line wraps
        // under itself, the key staying level with its first line.
        auto* value = row->valueLabel();
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        value->setSizePolicy(policy);
        value->setWordWrap(true);
        value->setMinimumWidth(40);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (auto* line = qobject_cast<QBoxLayout*>(row->layout())) {
            line->setAlignment(value, Qt::AlignTop);
            if (line->count() > 0 && line->itemAt(0)->layout())
                line->setAlignment(line->itemAt(0)->layout(), Qt::AlignTop);
        }
        if (auto* copy = row->copyButton()) copy->installEventFilter(this);
        rows_.push_back(row);
        column->addWidget(row);
    }
}

bool CommonDetails::eventFilter(QObject* watched, QEvent* event) {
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
