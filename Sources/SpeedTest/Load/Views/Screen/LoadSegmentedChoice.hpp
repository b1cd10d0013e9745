#pragma once
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QPushButton;

namespace kestrava {

// A segmented choice as a row of checkable buttons, one checked at a time;
// a press hands the index to the owner, which decides what is checked.
class LoadSegmentedChoice : public QWidget {
    Q_OBJECT
public:
    LoadSegmentedChoice(const QString& accessibleName, const std::vector<std::string>& titles,
                        std::function<void(int)> onChoose, QWidget* parent = nullptr);
    void setCurrent(int index);
    int current() const;
    QPushButton* button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(buttons_.size()); }
    // The look of small bordered buttons, checkable or not, for a palette.
    static QString sheet(const QPalette& palette);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::function<void(int)> onChoose_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace kestrava
