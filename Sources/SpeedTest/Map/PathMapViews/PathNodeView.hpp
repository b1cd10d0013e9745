#pragma once
#include <QWidget>

#include "SpeedTest/Map/PathMap/PathMap.hpp"

namespace kestrava {

class TextLabel;

// One device of the strip: a round badge with its symbol (fainter and dashed
// when deduced), its title, name and address below.
class PathNodeView : public QWidget {
    Q_OBJECT
public:
    explicit PathNodeView(PathMap::Node node, QWidget* parent = nullptr);

    static constexpr int badgeSize = 44;
    const PathMap::Node& node() const { return node_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* nameLabel() const { return name_; }
    TextLabel* addressLabel() const { return address_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    PathMap::Node node_;
    TextLabel* title_;
    TextLabel* name_ = nullptr;
    TextLabel* address_ = nullptr;
};

}  // namespace kestrava
