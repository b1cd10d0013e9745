#include "SpeedTest/Load/Views/LoadPathTable.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Views/Logic/LoadPathViewTexts.hpp"

namespace kestrava {
namespace {

// The health bar: a capsule in a 40-point track.
class HealthBar : public QWidget {
public:
    HealthBar(double width, QColor color, QWidget* parent) : QWidget(parent), width_(width), color_(std::move(color)) {
        setFixedSize(40, 6);
        setProperty("barWidth", width);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(0, 0, 40, 6), 3, 3);
        p.fillPath(track, Theme::withOpacity(Theme::secondary(palette()), 0.12));
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, width_, 6), 3, 3);
        p.fillPath(bar, color_);
    }

private:
    double width_;
    QColor color_;
};

// The metric dot: filled, a ring, or nothing.
class StatusDot6 : public QWidget {
public:
    StatusDot6(LoadPathViewTexts::Dot dot, QWidget* parent) : QWidget(parent), dot_(dot) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        using D = LoadPathViewTexts::Dot;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (dot_ == D::ring) {
            p.setPen(QPen(Theme::secondary(palette()), 1));
            p.drawEllipse(QRectF(0.5, 0.5, 5, 5));
            return;
        }
        const Quality q = dot_ == D::excellent ? Quality::excellent
                          : dot_ == D::fair    ? Quality::fair
                                               : Quality::critical;
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::mark(QualityStyle::color(q)));
        p.drawEllipse(QRectF(0, 0, 6, 6));
    }

private:
    LoadPathViewTexts::Dot dot_;
};

}  // namespace

LoadPathTable::LoadPathTable(const LoadPath& path, QWidget* parent) : QWidget(parent) {
    using Tone = LoadViewText::Tone;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(5);
    const QStringList headers{QString::fromStdString(LoadPathViewTexts::levelHeader(path)),
                              "Saúde",
                              "Falhas",
                              "Latência (p95)",
                              "Perda",
                              "Resposta (p95)",
                              "Banda (Mbps)"};
    for (int c = 0; c < headers.size(); ++c)
        grid->addWidget(new LoadViewText(headers[c], TextStyle::caption, QFont::Normal, this, Tone::secondary), 0, c);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    grid->addWidget(divider, 1, 0, 1, 7);
    int row = 2;
    auto oneLine = [](LoadViewText* t) {
        t->setWordWrap(false);
        return t;
    };
    for (const auto& l : path.levels) {
        const bool bold = path.clearUpTo && *path.clearUpTo == l.stats.level;
        grid->addWidget(oneLine(new LoadViewText(QString::fromStdString(Fmt::integer(l.stats.level)),
                                                 TextStyle::callout, bold ? QFont::Bold : QFont::Normal, this)),
                        row, 0);
        if (auto q = LoadPath::quality(l.health)) {
            auto* cell = new QHBoxLayout;
            cell->setSpacing(6);
            QColor c = Theme::mark(QualityStyle::color(*q));
            if (l.status == LoadPath::Level::Status::oscillation) c = Theme::withOpacity(c, 0.45);
            cell->addWidget(new HealthBar(LoadPathViewTexts::healthBarWidth(*l.health), c, this));
            cell->addWidget(
                oneLine(new LoadViewText(QString::number(*l.health) + "%", TextStyle::callout, QFont::DemiBold, this)));
            cell->addStretch();
            grid->addLayout(cell, row, 1);
        } else {
            grid->addWidget(oneLine(new LoadViewText("—", TextStyle::callout, QFont::Normal, this, Tone::secondary)),
                            row, 1);
        }
        int col = 2;
        for (auto metric : LoadPath::allMetrics) {
            const auto* item = l.item(metric);
            if (!item) {
                grid->addWidget(
                    oneLine(new LoadViewText("—", TextStyle::callout, QFont::Normal, this, Tone::secondary)), row,
                    col++);
                continue;
            }
            auto* cell = new QHBoxLayout;
            cell->setSpacing(4);
            const auto dot = LoadPathViewTexts::dot(*item);
            if (dot != LoadPathViewTexts::Dot::none) cell->addWidget(new StatusDot6(dot, this));
            const bool plain =
                item->status == LoadPath::Item::Status::ok || item->status == LoadPath::Item::Status::worse;
            cell->addWidget(
                oneLine(new LoadViewText(QString::fromStdString(LoadPathViewTexts::itemText(*item)), TextStyle::callout,
                                         QFont::Normal, this, plain ? Tone::primary : Tone::secondary)));
            cell->addStretch();
            grid->addLayout(cell, row, col++);
        }
        ++row;
        if (l.status != LoadPath::Level::Status::ok) {
            const QString text = QString::fromStdString(LoadFormat::upperFirst(l.description()));
            auto* explanation = l.status == LoadPath::Level::Status::worse
                                    ? new LoadViewText(text, TextStyle::caption, QFont::Normal, this,
                                                       QualityStyle::color(Quality::poor))
                                    : new LoadViewText(text, TextStyle::caption, QFont::Normal, this, Tone::secondary);
            grid->addWidget(explanation, row, 1, 1, 6);
            ++row;
        }
    }
}

}  // namespace kestrava
