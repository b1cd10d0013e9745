// The Expert level control's step buttons ("−1.000" … "+1.000") and the
// target card's refresh symbol focused from the keyboard: one ring around
// the control, clear of its text or symbol, in each appearance.
#include "LoadScreenFixture.hpp"

#include <QToolButton>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Load/Views/Screen/LoadTargetCard.hpp"

namespace kestrava::testing {
namespace {

using LoadLevelStepsLookTest = LoadScreenFixture;

// The card around `w`: what paints the surface the buttons sit on.
QWidget* cardAround(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<Card*>(p)) return p;
    return nullptr;
}

TEST_F(LoadLevelStepsLookTest, EachStepButtonFocusedByTabHasOneRingClearOfItsText) {
    quietExpert(20);
    for (const test::AppearanceCase& c : test::appearanceCases)
        for (const int width : {480, 1100}) {
            screen = std::make_unique<LoadTestView>(*model, *lan, *selection, defaults, nullptr, nullptr);
            Theme::apply(*screen, c.first);
            screen->resize(width, 900);
            screen->show();
            until([] { return true; }, 50ms);
            Theme::apply(*screen, c.shown);
            until([] { return true; }, 50ms);
            screen->activateWindow();
            auto* level = screen->controlPanel()->expertPanel()->levelControl();
            QWidget* card = cardAround(level);
            ASSERT_TRUE(card);
            const auto& steps = level->stepButtons();
            level->field()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(level->field()->hasFocus());
            for (std::size_t i = 0; i < steps.size(); ++i) {
                QPushButton* button = steps[i];
                const std::string what = button->text().toStdString() + ", " + c.name + ", " + std::to_string(width);
                ASSERT_TRUE(button->isEnabled()) << what;
                press(QApplication::focusWidget(), Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget(), button) << what << ": Tab does not reach it";
                QApplication::processEvents();
                const QImage focused = test::renderSharp(*card);
                button->clearFocus();
                QApplication::processEvents();
                const QImage plain = test::renderSharp(*card);
                button->setFocus(Qt::TabFocusReason);
                if (i == 0 && width == 480)
                    test::saveScreenshot(focused.copy(test::sharpRect(level, card)), QStringLiteral("LoadTestView"),
                                         QStringLiteral("level-step-focus-%1").arg(c.name), c.shown);

                // The text: what stands out from the button's own fill, inside its border.
                const QRect box = test::sharpRect(button, card);
                const QRect inside = box.adjusted(6, 6, -6, -6);
                const QColor fill = test::textInk(plain, inside).background;
                const QRect text = test::inkBounds(plain, inside, fill, 2);
                ASSERT_FALSE(text.isEmpty()) << what;
                // The ring: what focus adds, looked for a little around the button too.
                const QRect area = box.adjusted(-8, -8, 8, 8);
                test::expectOneFocusRing(plain, focused, area, text, test::textInk(plain, area).background, what);
            }
            screen.reset();
        }
}

TEST_F(LoadLevelStepsLookTest, TheRefreshSymbolFocusedHasOneRingClearOfIt) {
    for (const test::AppearanceCase& c : test::appearanceCases)
        for (const int width : {480, 1100}) {
            const std::string what = std::string(c.name) + ", " + std::to_string(width);
            screen = std::make_unique<LoadTestView>(*model, *lan, *selection, defaults, nullptr, nullptr);
            Theme::apply(*screen, c.first);
            screen->resize(width, 900);
            screen->show();
            QWidget* card = screen->targetCard();
            QToolButton* refresh = screen->targetCard()->refreshButton();
            ASSERT_TRUE(until([&] { return refresh->isVisibleTo(card) && refresh->isEnabled(); })) << what;
            Theme::apply(*screen, c.shown);
            until([] { return true; }, 50ms);
            screen->activateWindow();
            refresh->clearFocus();
            QApplication::processEvents();
            const QImage plain = test::renderSharp(*card);
            refresh->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_TRUE(refresh->hasFocus()) << what;
            const QImage focused = test::renderSharp(*card);
            if (width == 480)
                test::saveScreenshot(focused.copy(test::sharpRect(refresh, card).adjusted(-40, -20, 40, 20)),
                                     QStringLiteral("LoadTestView"), QStringLiteral("refresh-focus-%1").arg(c.name),
                                     c.shown);
            // The symbol: what stands out from the card inside the button.
            const QRect box = test::sharpRect(refresh, card);
            const QRect area = box.adjusted(-8, -8, 8, 8);
            const QColor surface = test::textInk(plain, area).background;
            const QRect symbol = test::inkBounds(plain, box, surface);
            ASSERT_FALSE(symbol.isEmpty()) << what;
            test::expectOneFocusRing(plain, focused, area, symbol, surface, what);
            screen.reset();
        }
}

}  // namespace
}  // namespace kestrava::testing
