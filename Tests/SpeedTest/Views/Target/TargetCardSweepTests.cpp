// The target card at the four widths, light, dark and switched to dark: with
// no probe (the setup block), with two probes (both menus), with a typed
// probe address; and the other-target popover's own layout.
#include <gtest/gtest.h>

#include <QApplication>

#include "DesignSystem/Theme.hpp"

#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "SpeedTest/Views/Target/TargetCardFixture.hpp"
#include "Support/Qt/ScreenSweep.hpp"

namespace kestrava::test {
namespace {

class TargetCardSweep : public TargetCardTest {
protected:
    std::function<QWidget*(QWidget*)> card(LANSpeedModel& m, NetworkContext context) {
        return [&m, context](QWidget* parent) {
            return new ProbeTargetCard(
                m, {}, context, [](ProbePackage) {}, [] {}, nullptr, parent);
        };
    }
};

TEST_F(TargetCardSweep, NoProbeTwoProbesAndATypedAddress) {
    auto m = model({one, two});
    discover(*m);
    ASSERT_TRUE(m->hasDiscovered());
    sweepScreen(QStringLiteral("SpeedTest/Target/sweep"), QStringLiteral("card-no-probe"), card(*m, loopbackContext()));

    fleet.start(one);
    fleet.start(two);
    m->probePort = fleet.port();
    discover(*m);
    ASSERT_EQ(m->probes().size(), 2U);
    m->selectProbe(m->probes().front());
    sweepScreen(QStringLiteral("SpeedTest/Target/sweep"), QStringLiteral("card-two-probes"),
                card(*m, loopbackContext()));

    m->setTargetMode(LANTargetMode::manualProbe, true);
    m->setManualProbeText("127.0.0.2");
    m->detectManualProbe(loopbackContext());
    ASSERT_TRUE(wait([&] { return m->manualDetectedProbe().has_value(); }));
    sweepScreen(QStringLiteral("SpeedTest/Target/sweep"), QStringLiteral("card-typed-probe"),
                card(*m, loopbackContext()));
}

TEST_F(TargetCardSweep, ThePopoverLaysOutWithoutFaults) {
    storeJSON(LANSpeedModel::recentTargetsKey,
              nlohmann::json::array({{{"host", "127.0.0.2"}, {"port", 47474}, {"https", false}, {"isProbe", true}},
                                     {{"host", "10.0.0.3"}, {"port", 3001}, {"https", true}, {"name", "NAS"}}}));
    auto m = model({});
    const std::vector<HostSuggestion> devices{
        {IPv4Address(10, 0, 0, 30), "Servidor da sala", std::string("Linux"), {3000}},
        {IPv4Address(10, 0, 0, 7), "Notebook", std::string("macOS"), {}}};
    for (auto a : {Appearance::light, Appearance::dark}) {
        AdvancedPopover popover(
            *m, devices, lan24(), [] {}, nullptr);
        Theme::apply(popover, a);
        popover.fitToScreen();
        popover.show();
        QCoreApplication::processEvents();
        for (const auto& fault : layoutFaults(popover)) ADD_FAILURE() << fault.toStdString();
    }
}

}  // namespace
}  // namespace kestrava::test
