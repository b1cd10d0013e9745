#pragma once
// Screens are pages that scroll: for their pictures the window is made as
// tall as the whole page, so that every section is looked at.
#include <QLayout>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

#include "DesignSystem/PageHeader.hpp"
#include "Support/Qt/ScreenSweep.hpp"

namespace kestrava::test {

inline void showWholePage(QWidget& screen) {
    auto* area = qobject_cast<QScrollArea*>(&screen);
    if (!area) area = screen.findChild<QScrollArea*>();
    if (!area || !area->widget()) return;
    QWidget* page = area->widget();
    const int width = area->viewport()->width();
    if (page->layout()) page->layout()->activate();
    const int height = std::max(page->hasHeightForWidth() ? page->heightForWidth(width) : 0, page->sizeHint().height());
    const int chrome = screen.height() - area->viewport()->height();
    screen.setMinimumHeight(std::max(height, page->minimumSizeHint().height()) + std::max(chrome, 0));
}

// Sweep options that show the whole page, then run `then` (may be empty).
inline SweepOptions wholePage(std::function<void(QWidget&)> then = {}) {
    SweepOptions options;
    options.maxHeight = 8000;
    options.prepare = [then](QWidget& screen) {
        if (then) then(screen);
        showWholePage(screen);
    };
    return options;
}

}  // namespace kestrava::test
