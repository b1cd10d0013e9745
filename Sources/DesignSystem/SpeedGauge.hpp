#pragma once
#include "DesignSystem/Logic/GaugeScale.hpp"
#include "DesignSystem/SymbolPulse.hpp"

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// The ring's shape: an arc from `start` over `sweep` × fraction degrees,
// clockwise on screen, with a visible dot for an empty gauge.
struct GaugeArc {
    double start = GaugeScale::startAngle;
    double sweep = GaugeScale::sweep;
    double fraction = 1;

    static double radius(const QRectF& rect) noexcept;
    QPainterPath path(const QRectF& rect) const;
};

// The round speedometer of the speed tests.
class SpeedGauge : public QWidget {
    Q_OBJECT
public:
    SpeedGauge(double mbps, QString title, std::string systemImage, QColor tint,
               std::vector<double> stops = GaugeScale::defaultStops(), std::optional<QString> caption = std::nullopt,
               bool isRunning = false, QWidget* parent = nullptr);

    static const std::vector<double>& defaultStops() { return GaugeScale::defaultStops(); }
    static std::vector<double> stops(std::optional<double> linkMbps) { return GaugeScale::stops(linkMbps); }
    double fraction(double mbps) const noexcept { return GaugeScale::fraction(stops_, mbps); }

    // A new value moves the arc with a spring (no overshoot).
    void setMbps(double mbps);
    void setRunning(bool running);
    void setCaption(std::optional<QString> caption);
    void setStops(std::vector<double> stops);

    double mbps() const { return mbps_; }
    bool isRunning() const { return running_; }
    // The arc's fraction as drawn now (mid-animation it lags the value).
    double shownFraction() const { return shownFraction_; }
    SpeedGaugeFace face() const;
    // The dial inside the widget, smaller than GaugeLayout::forSize by the
    // glow's reach so that the glow is never cut at the widget's edges.
    GaugeLayout dialLayout() const;
    // How much wider than the arc its widest glow ring is.
    static double glowExtraWidth(double lineWidth);
    QRectF dialRect() const;

    // Where the last paint put each text (its cap-height box).
    struct TextBoxes {
        QRectF title, number, unit;
        std::vector<QRectF> labels;
    };
    const TextBoxes& textBoxes() const { return boxes_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void refreshAccessibility();

    double mbps_;
    QString title_;
    std::string systemImage_;
    QColor tint_;
    std::vector<double> stops_;
    std::optional<QString> caption_;
    bool running_;
    double shownFraction_ = 0;
    QVariantAnimation arc_;
    SymbolPulse pulse_{this};
    TextBoxes boxes_;
};

}  // namespace kestrava
