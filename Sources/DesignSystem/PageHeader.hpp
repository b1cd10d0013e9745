#pragma once
#include "DesignSystem/Logic/Feature.hpp"

#include <QString>
#include <QWidget>
#include <optional>

class QGridLayout;
class QHBoxLayout;

namespace kestrava {

class FeatureIcon;
class TextLabel;

// A page's header: section icon, title and subtitle, and trailing actions.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(Feature feature, const std::optional<QString>& title = std::nullopt,
               const std::optional<QString>& subtitle = std::nullopt, QWidget* parent = nullptr);

    // Placed at the trailing end, 8 points apart, in the order added. When
    // they leave the texts too little room they move under the texts, and the
    // subtitle then takes all the lines it needs.
    void addAction(QWidget* action);
    bool actionsBelow() const { return below_; }

    static QString titleText(Feature feature, const std::optional<QString>& title);
    static QString subtitleText(Feature feature, const std::optional<QString>& subtitle);

    FeatureIcon* icon() const { return icon_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* subtitleLabel() const { return subtitle_; }
    QHBoxLayout* actionsLayout() const { return actions_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    QGridLayout* grid_;
    QWidget* actionsBox_;
    bool below_ = false;
    FeatureIcon* icon_;
    TextLabel* title_;
    TextLabel* subtitle_;
    QHBoxLayout* actions_;
};

}  // namespace kestrava
