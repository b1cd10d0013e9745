// The internet screen at the four widths in light, dark and switched to dark:
// before any test and after a finished one against the fake service.
#include <gtest/gtest.h>

#include "SpeedTest/Engine/Internet/FakeFastService.hpp"
#include "SpeedTest/Views/Speed/InternetScreen.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/SweepSupport.hpp"

namespace kestrava::test {
namespace {

TEST(InternetSpeedViewSweep, BeforeAndAfterATestAtEveryWidth) {
    testing::FakeFastService service;
    Screen s(service.settings());
    auto make = [&](QWidget* parent) -> QWidget* {
        return new InternetSpeedView(*s.model, s.selection, MethodText::Service{}, parent);
    };
    // Serves the model's executor between pictures.
    const auto options = wholePage([&](QWidget&) { s.main.drain(); });
    sweepScreen(QStringLiteral("SpeedTest/Sweep"), QStringLiteral("internet-before"), make, options);

    s.view->startButton()->click();
    ASSERT_TRUE(s.spinUntil([&] { return !s.model->isRunning(); }));
    ASSERT_TRUE(s.model->lastResult()) << s.model->errorMessage().value_or("");
    sweepScreen(QStringLiteral("SpeedTest/Sweep"), QStringLiteral("internet-finished"), make, options);
}

}  // namespace
}  // namespace kestrava::test
