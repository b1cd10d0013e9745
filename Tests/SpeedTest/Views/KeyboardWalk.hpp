#pragma once
// What the keyboard walks of the screens share: keys to the focused widget,
// Tab until a widget has the focus, and the check that no text lies over
// another or is cut off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>

#include "DesignSystem/TextLabel.hpp"
#include "SpeedTest/Views/Speed/ViewSupport.hpp"
#include "Support/Qt/LayoutSettle.hpp"

namespace kestrava::test::walk {

inline void pump() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

inline void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* at = QApplication::focusWidget();
    ASSERT_TRUE(at) << "nothing has the focus";
    QTest::keyClick(at, static_cast<Qt::Key>(k), modifiers);
    pump();
}

// Tabs on until `target` has the focus; false, with the widgets passed, after
// `limit` presses without it.
inline bool tabTo(const QWidget* target, int limit = 60) {
    std::string path;
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i) {
        key(Qt::Key_Tab);
        if (auto* at = QApplication::focusWidget()) path += at->metaObject()->className() + std::string(" ");
    }
    if (QApplication::focusWidget() != target) ADD_FAILURE() << "Tab went through: " << path;
    return QApplication::focusWidget() == target;
}

// Measured once the layout has settled: a label caught between a change and
// its relayout is not cut, one still short after it is.
inline void textsFit(QWidget& root, int width) {
    EXPECT_TRUE(settleLayout(root)) << width << ": the layout never settled";
    for (const auto& [first, second] : overlaps<TextLabel>(root))
        ADD_FAILURE() << width << ": \"" << first->text().toStdString() << "\" overlaps \""
                      << second->text().toStdString() << "\"";
    for (auto* label : root.findChildren<TextLabel*>())
        if (label->isVisibleTo(&root) && label->hasHeightForWidth())
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << width << ": \"" << label->text().toStdString() << "\" cut off";
}

}  // namespace kestrava::test::walk
