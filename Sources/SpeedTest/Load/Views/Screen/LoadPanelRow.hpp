#pragma once
#include <QWidget>

namespace kestrava {

class TextLabel;

// A titled row of the Expert option cards: the title, quiet and on one line,
// on the left; the control on the right; callout font.
class LoadPanelRow : public QWidget {
    Q_OBJECT
public:
    LoadPanelRow(const QString& title, QWidget* control, QWidget* parent = nullptr);
    TextLabel* titleLabel() const { return title_; }
    QWidget* control() const { return control_; }

private:
    TextLabel* title_;
    QWidget* control_;
};

}  // namespace kestrava
