#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <string>

namespace kestrava {

class SymbolView;
class TextLabel;

// A capsule of the status strip: a symbol and a short text in one colour,
// on the same colour faintly.
class LoadStatusChip : public QWidget {
    Q_OBJECT
public:
    LoadStatusChip(std::string symbol, QColor color, QWidget* parent = nullptr);

    // The help is plain text, shown as a tooltip; empty for none.
    void set(const QString& text, const QString& help);
    QString text() const;
    TextLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    SymbolView* symbol_;
    TextLabel* label_;
};

}  // namespace kestrava
