#pragma once
#include "LanCore/Formatting/Quality.hpp"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

namespace kestrava {

class QualityDot;
class SymbolView;
class TextLabel;

// A card with one figure: header (symbol, title, grade dot), the value in
// large digits with its unit, and an optional footnote.
class MetricTile : public QWidget {
    Q_OBJECT
public:
    MetricTile(const QString& title, const QString& value, std::optional<QString> unit, std::string systemImage,
               QColor tint, std::optional<QString> footnote = std::nullopt,
               std::optional<Quality> quality = std::nullopt, bool isActive = false, QWidget* parent = nullptr);

    void setValue(const QString& value);
    SymbolView* symbol() const { return symbol_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* valueLabel() const { return value_; }
    TextLabel* unitLabel() const { return unit_; }
    TextLabel* footnoteLabel() const { return footnote_; }
    QualityDot* qualityDot() const { return dot_; }
    // The one accessibility text the tile's parts combine into.
    static QString combinedText(const QString& title, const QString& value, const std::optional<QString>& unit,
                                const std::optional<QString>& footnote, const std::optional<Quality>& quality);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshAccessibility();

    SymbolView* symbol_;
    TextLabel* title_;
    TextLabel* value_;
    TextLabel* unit_ = nullptr;
    TextLabel* footnote_ = nullptr;
    QualityDot* dot_ = nullptr;
    std::optional<Quality> quality_;
};

}  // namespace kestrava
