#include "DesignSystem/TextLabel.hpp"
#include "Support/Qt/LayoutSettle.hpp"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kestrava;
using kestrava::test::settleLayout;

namespace {

struct Window {
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
    TextLabel* label = new TextLabel(QStringLiteral("Uma linha."), &window);
    Window() {
        label->setMaxLines(0);
        column->addWidget(label);
        column->addStretch(1);
        window.resize(240, 400);
        window.show();
    }
    bool fits() const { return label->height() >= label->heightForWidth(label->width()); }
};

}  // namespace

// A text that grows waits for a later pass to get its lines: measured at once
// it reads as cut, measured once the window holds still it is whole.
TEST(LayoutSettle, WaitsForTheRelayoutAChangeQueued) {
    Window w;
    ASSERT_TRUE(settleLayout(w.window));
    ASSERT_TRUE(w.fits());
    w.label->setText(
        QStringLiteral("Um texto bem mais longo, que numa janela estreita ocupa várias linhas "
                       "e pede uma altura maior do que a de uma linha só."));
    EXPECT_FALSE(w.fits()) << "the relayout was not left for a later pass";
    EXPECT_TRUE(settleLayout(w.window));
    EXPECT_TRUE(w.fits());
}

// Settling never makes room: a label held too short stays too short.
TEST(LayoutSettle, ALabelHeldShortStaysShort) {
    Window w;
    w.label->setText(QStringLiteral("Um texto que precisa de mais de uma linha nesta largura estreita."));
    w.label->setFixedHeight(8);
    EXPECT_TRUE(settleLayout(w.window));
    EXPECT_FALSE(w.fits());
}

// A window that never stops moving is told apart from one that settled.
TEST(LayoutSettle, AWindowThatKeepsMovingIsReported) {
    Window w;
    QTimer grow;
    int step = 0;
    QObject::connect(&grow, &QTimer::timeout, [&] { w.window.resize(240 + ++step % 100, 400); });
    grow.start(0);
    EXPECT_FALSE(settleLayout(w.window, std::chrono::milliseconds(300)));
    grow.stop();
    EXPECT_TRUE(settleLayout(w.window));
}
