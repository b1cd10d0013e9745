// The LAN screen looked at as a person does: at the four widths, light, dark
// and switched to dark, with no probe on the network (loopback) and with a
// probe found and chosen (the veth LAN), failing on cut, overlapping or
// escaped widgets.
#include "DesignSystem/PageHeader.hpp"
#include "SpeedTest/Views/LAN/LANScreenFixture.hpp"
#include "Support/Qt/ScreenSweep.hpp"

#include <QLayout>

namespace kestrava::testing {
namespace {

// A new screen starts a visible search: the pictures wait for its end.
test::SweepOptions settled(LANScreenFixture& fixture, LANSpeedModel& model, std::function<bool()> ready) {
    test::SweepOptions options;
    options.maxHeight = 2400;
    // The page scrolls inside itself: it is made as tall as its column, so the picture holds all of it.
    options.prepare = [&fixture, &model, ready](QWidget& screen) {
        (void)fixture;
        QElapsedTimer clock;
        clock.start();
        while ((model.isDiscovering() || !ready()) && clock.elapsed() < 10'000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QTest::qWait(2);
        }
        QTest::qWait(100);
        auto& page = static_cast<LANSpeedView&>(screen);
        page.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page.column()->layout()->activate();
        const int width = page.viewport()->width();
        const int height = page.column()->hasHeightForWidth() ? page.column()->heightForWidth(width)
                                                              : page.column()->sizeHint().height();
        page.setMinimumHeight(std::min(height + 24, 2400));
    };
    return options;
}

// The screen as a client shows it, with nothing opened outside the test.
QWidget* sweptScreen(LANSpeedModel& model, NetworkSelection& selection, SpeedHistory& history, QWidget* parent) {
    LANSpeedView::Options options;
    options.openSettings = [](const std::string&) { return true; };
    options.openLink = [](const QString&) {};
    options.refreshPause = [] { return std::chrono::milliseconds(60'000); };
    return new LANSpeedView(model, selection, history, std::vector<HostSuggestion>{},
                            std::function<void(ProbePackage)>{}, options, parent);
}

class LANScreenSweepLoopback : public LANScreenLoopbackTest {
protected:
    QWidget* make(QWidget* parent) { return sweptScreen(*model, *selection, *history, parent); }
};

TEST_F(LANScreenSweepLoopback, NoProbeOnTheNetwork) {
    test::sweepScreen(
        QStringLiteral("SpeedTest/LAN/sweep"), QStringLiteral("lan-no-probe"),
        [this](QWidget* parent) { return make(parent); },
        settled(*this, *model, [this] { return model->hasDiscovered(); }));
}

class LANScreenSweepNet : public LANScreenNetTest {
protected:
    QWidget* make(QWidget* parent) { return sweptScreen(*model, *selection, *history, parent); }
};

TEST_F(LANScreenSweepNet, AProbeFoundAndChosen) {
    test::sweepScreen(
        QStringLiteral("SpeedTest/LAN/sweep"), QStringLiteral("lan-probe-ready"),
        [this](QWidget* parent) { return make(parent); }, settled(*this, *model, [this] {
            // Chosen, and its own description read: the line shows its facts.
            const auto chosen = model->selectedProbe();
            return chosen && model->probeDetails().count(chosen->address) > 0;
        }));
}

}  // namespace
}  // namespace kestrava::testing
