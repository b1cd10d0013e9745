#include "DesignSystem/Charts/ChartLegend.hpp"

#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace kestrava {

namespace {

constexpr double dot = 7;
constexpr double innerGap = 4;
constexpr double itemGap = 12;

}  // namespace

ChartLegend::ChartLegend(std::vector<Item> items, QWidget* parent) : QWidget(parent), items_(std::move(items)) {
    QStringList names;
    for (const auto& i : items_) names << i.title;
    setAccessibleName(names.join(", "));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSizeF ChartLegend::measure(const std::vector<Item>& items) {
    const QFontMetricsF metrics(Typography::font(TextStyle::caption));
    double width = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) width += itemGap;
        width += dot + innerGap + metrics.horizontalAdvance(items[i].title);
    }
    return {width, metrics.height()};
}

QSizeF ChartLegend::paint(QPainter& painter, QPointF origin, const std::vector<Item>& items, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = Typography::font(TextStyle::caption);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double x = origin.x();
    const double h = metrics.height();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) x += itemGap;
        painter.setPen(Qt::NoPen);
        painter.setBrush(items[i].color);
        painter.drawEllipse(QRectF(x, origin.y() + (h - dot) / 2, dot, dot));
        x += dot + innerGap;
        const double w = metrics.horizontalAdvance(items[i].title);
        painter.setPen(Theme::secondary(palette));
        painter.drawText(QRectF(x, origin.y(), w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, items[i].title);
        x += w;
    }
    painter.restore();
    return {x - origin.x(), h};
}

QSize ChartLegend::sizeHint() const {
    const QSizeF s = measure(items_);
    return {static_cast<int>(std::ceil(s.width())) + 1, static_cast<int>(std::ceil(s.height()))};
}

void ChartLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(0, (height() - measure(items_).height()) / 2), items_, palette());
}

}  // namespace kestrava
