#pragma once
#include "DesignSystem/Logic/Feature.hpp"

#include <QScrollArea>
#include <QString>
#include <optional>

class QVBoxLayout;

namespace kestrava {

class PageHeader;

// A whole page: the header of its section, then the page's content in one
// scrolling column at most 1180 points wide, centred, on the window background.
class PageScaffold : public QScrollArea {
    Q_OBJECT
public:
    PageScaffold(Feature feature, const std::optional<QString>& title = std::nullopt,
                 const std::optional<QString>& subtitle = std::nullopt, QWidget* parent = nullptr);

    PageHeader* header() const { return header_; }
    void addAction(QWidget* action);
    // Top-level content views, 24 points apart.
    void addContent(QWidget* view);
    QWidget* column() const { return column_; }
    QVBoxLayout* contentLayout() const { return stack_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class EdgeFade;
    void placeFade();

    PageHeader* header_;
    QWidget* column_;
    QVBoxLayout* stack_;
    EdgeFade* fade_;
};

}  // namespace kestrava
