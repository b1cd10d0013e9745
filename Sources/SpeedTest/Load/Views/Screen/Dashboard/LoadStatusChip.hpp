#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <string>

#include "DesignSystem/Logic/RgbColor.hpp"

namespace kestrava {

class SymbolView;
class TextLabel;

// A capsule of the status strip: a symbol and a short text in one hue (the
// text in its variant that reads on the capsule), on the same hue faintly.
class LoadStatusChip : public QWidget {
    Q_OBJECT
public:
    LoadStatusChip(std::string symbol, RgbColor tint, QWidget* parent = nullptr);

    // The help is plain text, shown as a tooltip; empty for none.
    void set(const QString& text, const QString& help);
    QString text() const;
    TextLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr double washOpacity = 0.12;
    QColor color_;
    SymbolView* symbol_;
    TextLabel* label_;
};

}  // namespace kestrava
