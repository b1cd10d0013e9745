#pragma once
#include <QComboBox>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrava {

// A menu of fixed values. A stored value that is not listed shows no item
// (blank); choosing an item hands its value to the owner.
class LoadOptionMenu : public QComboBox {
    Q_OBJECT
public:
    using Option = std::pair<std::string, double>;
    LoadOptionMenu(const QString& accessibleName, std::function<void(double)> onChoose, QWidget* parent = nullptr);
    // Rebuilt only when the items differ.
    void setOptions(const std::vector<Option>& options);
    void setValue(double value);
    const std::vector<Option>& options() const { return options_; }
    // The index of `value` among the options, -1 when not listed.
    int indexOf(double value) const;

    // Room for the widest choice as it is drawn: the box measures its texts
    // by their ink, which leaves the last letter of some under the chevron.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    std::function<void(double)> onChoose_;
    std::vector<Option> options_;
};

}  // namespace kestrava
