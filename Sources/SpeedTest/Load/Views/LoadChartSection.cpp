#include "SpeedTest/Load/Views/LoadChartSection.hpp"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <utility>

#include "SpeedTest/Load/Views/LoadViewText.hpp"

namespace kestrava {
namespace {

class LegendDot : public QWidget {
public:
    LegendDot(std::function<QColor(const QPalette&)> color, QWidget* parent)
        : QWidget(parent), color_(std::move(color)) {
        setObjectName(QStringLiteral("legendDot"));
        setFixedSize(LoadChartSection::dotSize, LoadChartSection::dotSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_ ? color_(palette()) : palette().color(QPalette::WindowText));
        p.drawEllipse(QRectF(rect()));
    }

private:
    std::function<QColor(const QPalette&)> color_;
};

}  // namespace

LoadChartSection::LoadChartSection(const QString& title, std::vector<LegendEntry> legend, QWidget* content,
                                   QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    row_ = new QBoxLayout(QBoxLayout::LeftToRight);
    row_->setSpacing(12);
    title_ = new LoadViewText(title, TextStyle::subheadline, QFont::DemiBold, this);
    row_->addWidget(title_, 0, Qt::AlignVCenter);
    row_->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    legend_ = new QBoxLayout(QBoxLayout::LeftToRight);
    legend_->setSpacing(12);
    row_->addLayout(legend_);
    for (auto& e : legend) {
        auto* entry = new QWidget(this);
        entry->setObjectName(QStringLiteral("legendEntry"));
        auto* h = new QHBoxLayout(entry);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(new LegendDot(std::move(e.color), entry), 0, Qt::AlignVCenter);
        auto* name = new LoadViewText(e.name, TextStyle::caption, QFont::Normal, entry, LoadViewText::Tone::secondary);
        name->setWordWrap(false);
        h->addWidget(name, 0, Qt::AlignVCenter);
        entry->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        legend_->addWidget(entry, 0, Qt::AlignVCenter);
        entries_.push_back(entry);
        names_.push_back(name);
    }
    column->addLayout(row_);

    if (content_) {
        content_->setParent(this);
        content_->setFixedHeight(chartHeight);
        content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(content_);
    }
}

bool LoadChartSection::legendBesideTitle() const { return row_->direction() == QBoxLayout::LeftToRight; }

int LoadChartSection::oneLineWidth() const {
    int w = QFontMetrics(title_->font()).horizontalAdvance(title_->text()) + 12 + 8;
    for (auto* name : names_) w += 12 + dotSize + 4 + QFontMetrics(name->font()).horizontalAdvance(name->text()) + 2;
    return w;
}

void LoadChartSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Too narrow for one line: the legend goes below the title and its names wrap.
    const bool beside = entries_.empty() || event->size().width() >= oneLineWidth();
    if (beside == legendBesideTitle()) return;
    row_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    row_->setSpacing(beside ? 12 : 6);
    legend_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    legend_->setSpacing(beside ? 12 : 4);
    // Below the title each entry takes the full width, so a long name has room to wrap.
    const Qt::Alignment align = beside ? Qt::AlignVCenter : Qt::Alignment();
    row_->setAlignment(title_, align);
    for (auto* entry : entries_) {
        legend_->setAlignment(entry, align);
        entry->setSizePolicy(beside ? QSizePolicy::Maximum : QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    for (auto* name : names_) {
        name->setWordWrap(!beside);
        name->updateGeometry();
    }
}

}  // namespace kestrava
