#include "DesignSystem/ReadingOrder.hpp"

#include <QLayout>
#include <QScrollArea>

namespace kestrava {

namespace {

void collect(QLayout* layout, std::vector<QWidget*>& into);

void collect(QWidget* widget, std::vector<QWidget*>& into) {
    if (widget->focusPolicy() & Qt::TabFocus) into.push_back(widget);
    if (widget->layout()) collect(widget->layout(), into);
    // A scrolled view's content is not in the area's layout.
    if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget()) collect(area->widget(), into);
}

void collect(QLayout* layout, std::vector<QWidget*>& into) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            collect(widget, into);
        else if (QLayout* inner = item->layout())
            collect(inner, into);
    }
}

}  // namespace

std::vector<QWidget*> ReadingOrder::focusable(QWidget& root) {
    std::vector<QWidget*> widgets;
    if (root.layout()) collect(root.layout(), widgets);
    return widgets;
}

std::vector<QWidget*> ReadingOrder::apply(QWidget& root) {
    std::vector<QWidget*> widgets = focusable(root);
    for (std::size_t i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
    return widgets;
}

}  // namespace kestrava
