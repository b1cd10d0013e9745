#pragma once
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

class QHBoxLayout;
class QVBoxLayout;

namespace kestrava {

class TextLabel;
class SymbolView;

// The titled, padded box in which screens group their content. It spans the
// full width offered to it.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(std::optional<QString> title = std::nullopt, std::optional<std::string> systemImage = std::nullopt,
         double padding = 16, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    // Top-level content views, 12 points apart.
    void addContent(QWidget* view);
    QVBoxLayout* contentLayout() const { return stack_; }

    bool hasHeaderRow() const { return headerRow_ != nullptr; }
    QWidget* headerRow() const { return headerRow_; }
    TextLabel* titleLabel() const { return title_; }
    SymbolView* titleSymbol() const { return symbol_; }
    QWidget* accessory() const { return accessory_; }
    double padding() const { return padding_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* stack_;
    QWidget* headerRow_ = nullptr;
    TextLabel* title_ = nullptr;
    SymbolView* symbol_ = nullptr;
    QWidget* accessory_ = nullptr;
    double padding_;
};

}  // namespace kestrava
