#include "DesignSystem/LayoutSweep.hpp"

#include <QLayout>
#include <QWidget>

namespace kestrava {

void detail::LayoutSweep::retire(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void detail::LayoutSweep::clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        retire(item->widget());
        if (QLayout* child = item->layout()) clear(child);
        delete item;
    }
}

}  // namespace kestrava
