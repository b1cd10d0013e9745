#pragma once
#include "DesignSystem/Logic/Feature.hpp"

#include <QString>
#include <QWidget>
#include <optional>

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

    // Placed at the trailing end, 8 points apart, in the order added.
    void addAction(QWidget* action);

    static QString titleText(Feature feature, const std::optional<QString>& title);
    static QString subtitleText(Feature feature, const std::optional<QString>& subtitle);

    FeatureIcon* icon() const { return icon_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* subtitleLabel() const { return subtitle_; }
    QHBoxLayout* actionsLayout() const { return actions_; }

private:
    FeatureIcon* icon_;
    TextLabel* title_;
    TextLabel* subtitle_;
    QHBoxLayout* actions_;
};

}  // namespace kestrava
