#include "SpeedTest/Load/Views/LoadPathTable.hpp"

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

LoadPathTable::LoadPathTable(const LoadPath& path, QWidget* parent) : LoadBandedTable(12, 5, parent) {
    using Tone = LoadViewText::Tone;
    auto oneLine = [](LoadViewText* t) {
        t->setWordWrap(false);
        return t;
    };
    // A cell of a symbol beside its text.
    auto pair = [this](QWidget* mark, QLabel* text, int spacing) {
        auto* cell = new QWidget(this);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(spacing);
        mark->setParent(cell);
        text->setParent(cell);
        row->addWidget(mark);
        row->addWidget(text);
        return cell;
    };
    const QString levelHeader = QString::fromStdString(LoadPathViewTexts::levelHeader(path));
    std::vector<QWidget*> headers;
    for (const char* title : {"Saúde", "Falhas", "Latência (p95)", "Perda", "Resposta (p95)", "Banda (Mbps)"})
        headers.push_back(
            new LoadViewText(QString::fromUtf8(title), TextStyle::caption, QFont::Normal, this, Tone::secondary));
    setHeader(
        [levelHeader](QWidget* parent) {
            return new LoadViewText(levelHeader, TextStyle::caption, QFont::Normal, parent, Tone::secondary);
        },
        std::move(headers));
    for (const auto& l : path.levels) {
        const bool bold = path.clearUpTo && *path.clearUpTo == l.stats.level;
        const QString level = QString::fromStdString(Fmt::integer(l.stats.level));
        const auto levelCell = [level, bold, oneLine](QWidget* parent) {
            return oneLine(new LoadViewText(level, TextStyle::callout, bold ? QFont::Bold : QFont::Normal, parent));
        };
        std::vector<QWidget*> cells;
        if (auto q = LoadPath::quality(l.health)) {
            QColor c = Theme::mark(QualityStyle::color(*q));
            if (l.status == LoadPath::Level::Status::oscillation) c = Theme::withOpacity(c, 0.45);
            cells.push_back(pair(
                new HealthBar(LoadPathViewTexts::healthBarWidth(*l.health), c, this),
                oneLine(new LoadViewText(QString::number(*l.health) + "%", TextStyle::callout, QFont::DemiBold, this)),
                6));
        } else {
            cells.push_back(oneLine(new LoadViewText("—", TextStyle::callout, QFont::Normal, this, Tone::secondary)));
        }
        for (auto metric : LoadPath::allMetrics) {
            const auto* item = l.item(metric);
            if (!item) {
                cells.push_back(
                    oneLine(new LoadViewText("—", TextStyle::callout, QFont::Normal, this, Tone::secondary)));
                continue;
            }
            const bool plain =
                item->status == LoadPath::Item::Status::ok || item->status == LoadPath::Item::Status::worse;
            auto* text =
                oneLine(new LoadViewText(QString::fromStdString(LoadPathViewTexts::itemText(*item)), TextStyle::callout,
                                         QFont::Normal, this, plain ? Tone::primary : Tone::secondary));
            const auto dot = LoadPathViewTexts::dot(*item);
            if (dot == LoadPathViewTexts::Dot::none)
                cells.push_back(text);
            else
                cells.push_back(pair(new StatusDot6(dot, this), text, 4));
        }
        addRow(levelCell, std::move(cells));
        if (l.status != LoadPath::Level::Status::ok) {
            const QString text = QString::fromStdString(LoadFormat::upperFirst(l.description()));
            addNote(l.status == LoadPath::Level::Status::worse
                        ? new LoadViewText(text, TextStyle::caption, QFont::Normal, this,
                                           QualityStyle::color(Quality::poor))
                        : new LoadViewText(text, TextStyle::caption, QFont::Normal, this, Tone::secondary));
        }
    }
}

}  // namespace kestrava
