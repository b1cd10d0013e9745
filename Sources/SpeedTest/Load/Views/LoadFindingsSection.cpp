#include "SpeedTest/Load/Views/LoadFindingsSection.hpp"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include "DesignSystem/Surfaces.hpp"
#include "SpeedTest/Load/Views/LoadFindingRow.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"

namespace kestrava {
namespace {

// The notes' box on the inset background.
class NotesBox : public QWidget {
public:
    explicit NotesBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Surfaces::paintInsetBackground(p, QRectF(rect()), 10, palette());
    }
};

// Each column needs about this much to keep its lines readable.
constexpr int columnWidth = 260;

}  // namespace

LoadFindingsSection::LoadFindingsSection(const LoadAnalysis& analysis, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    columns_ = new QBoxLayout(QBoxLayout::LeftToRight);
    columns_->setSpacing(16);
    good_ = column(QStringLiteral("O que foi bom"), analysis.positives(), QStringLiteral("Nada a destacar."));
    problems_ =
        column(QStringLiteral("Pontos de atenção"), analysis.problems(), QStringLiteral("Nenhum problema encontrado."));
    columns_->addWidget(good_, 1, Qt::AlignTop);
    columns_->addWidget(problems_, 1, Qt::AlignTop);
    outer->addLayout(columns_);
    if (const auto notes = analysis.notes(); !notes.empty()) {
        auto* box = new NotesBox(this);
        box->setObjectName(QStringLiteral("notes"));
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(12, 12, 12, 12);
        rows->setSpacing(6);
        for (const auto& f : notes) rows->addWidget(new LoadFindingRow(f, box));
        outer->addWidget(box);
    }
}

QWidget* LoadFindingsSection::column(const QString& title, const std::vector<LoadAnalysis::Finding>& findings,
                                     const QString& empty) {
    auto* w = new QWidget(this);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(new LoadViewText(title, TextStyle::subheadline, QFont::DemiBold, w));
    if (findings.empty())
        col->addWidget(new LoadViewText(empty, TextStyle::callout, QFont::Normal, w, LoadViewText::Tone::secondary));
    for (const auto& f : findings) col->addWidget(new LoadFindingRow(f, w));
    col->addStretch();
    return w;
}

bool LoadFindingsSection::sideBySide() const { return columns_->direction() == QBoxLayout::LeftToRight; }

void LoadFindingsSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto wanted =
        event->size().width() >= 2 * columnWidth + 16 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (columns_->direction() != wanted) columns_->setDirection(wanted);
}

}  // namespace kestrava
