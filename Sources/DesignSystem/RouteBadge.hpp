#pragma once
#include "Base/ObserverList.hpp"
#include "DesignSystem/Logic/RouteBadgeContent.hpp"

#include <QWidget>

namespace kestrava {

class NetworkSelection;
class SymbolView;
class TextLabel;

// A capsule naming the interface the tests leave by, with its address and
// link speed. Redraws whenever the selection or the interface list changes.
// The selection must outlive the badge.
class RouteBadge : public QWidget {
    // No Q_OBJECT: moc cannot read the C++20 headers of the network models.
public:
    explicit RouteBadge(NetworkSelection& selection, QWidget* parent = nullptr);
    ~RouteBadge() override;

    const RouteBadgeContent& content() const { return content_; }
    SymbolView* symbol() const { return symbol_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* addressLabel() const { return address_; }
    TextLabel* linkSpeedLabel() const { return speed_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void applyColors();

    NetworkSelection& selection_;
    ObserverList::Token selectedToken_ = 0, localToken_ = 0, interfacesToken_ = 0;
    RouteBadgeContent content_;
    SymbolView* symbol_;
    TextLabel* title_;
    TextLabel* address_;
    TextLabel* speed_;
};

}  // namespace kestrava
