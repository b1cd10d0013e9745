#include "SpeedTest/Views/Speed/CommonDetails.hpp"

#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/KeyValueRow.hpp"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrava {

CommonDetails::CommonDetails(const SpeedTestResult& result, QWidget* parent) : QWidget(parent) {
    build(DetailRow::commonRows(result));
}

CommonDetails::CommonDetails(const std::vector<DetailRow>& rows, QWidget* parent) : QWidget(parent) { build(rows); }

void CommonDetails::build(const std::vector<DetailRow>& rows) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const auto& r : rows) {
        auto* row = new KeyValueRow(QString::fromStdString(r.key), QString::fromStdString(r.value), r.monospaced,
                                    r.copyable, this);
        row->valueLabel()->setWordWrap(true);
        row->valueLabel()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
