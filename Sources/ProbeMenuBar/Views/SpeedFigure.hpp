#pragma once
#include <QColor>
#include <QWidget>
#include <optional>
#include <string>

namespace kestrava {

class SymbolView;
class TextLabel;

// One big rate of a card: an optional coloured arrow, the value and its unit
// ("94,3" "Mbps").
class SpeedFigure : public QWidget {
public:
    SpeedFigure(double valueSize, std::optional<std::string> symbol = std::nullopt, QColor symbolColor = {},
                QWidget* parent = nullptr);

    void setMbps(double mbps);
    QString valueText() const;
    QString unitText() const;
    TextLabel* valueLabel() const { return value_; }
    SymbolView* symbol() const { return symbol_; }

private:
    SymbolView* symbol_ = nullptr;
    TextLabel* value_;
    TextLabel* unit_;
};

}  // namespace kestrava
