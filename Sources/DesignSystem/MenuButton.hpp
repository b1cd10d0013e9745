#pragma once
#include <QToolButton>
#include <string>

namespace kestrava {

// A button that opens a menu, in the bordered look of the design's buttons:
// rounded, an optional symbol before the text with room between them, and a
// chevron after the text that never covers it. Colours are read at paint time.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);

    // A symbol of the design's set before the text, tinted at paint time.
    void setSymbol(std::string name);
    const std::string& symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int padding = 10;
    static constexpr int symbolSize = 14;
    static constexpr int gap = 6;
    static constexpr int chevronSize = 10;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
};

}  // namespace kestrava
