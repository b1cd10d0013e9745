#include "Builders.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using testing::ip;
using testing::record;
using testing::subnet;
using Kind = NetInterface::Kind;
using Status = LocalNetworkAccess::Status;

// A monitor fed by the test's list, with inline snapshots, and a selection
// whose checks answer at once with a status the test sets.
struct Fixture {
    testing::TempFolder folder;
    UserDefaults defaults{folder / "defaults.json"};
    QueueExecutor executor;
    std::vector<NetInterface> list;
    std::unique_ptr<InterfaceMonitor> monitor;
    std::vector<NetworkContext> checked;
    Status answer = Status::granted;

    Fixture() {
        InterfaceMonitor::Options o;
        o.snapshot = [this] { return list; };
        o.pathWatcher = [] { return std::unique_ptr<PathWatcher>(); };
        o.runner = [](std::function<void()> job) { job(); };
        o.period = std::chrono::hours(1);
        monitor = std::make_unique<InterfaceMonitor>(executor, o);
    }
    void publish(std::vector<NetInterface> interfaces) {
        list = std::move(interfaces);
        monitor->refresh();
        executor.drain();
    }
    std::unique_ptr<NetworkSelection> selection() {
        NetworkSelection::Options o;
        o.checker = [this](const NetworkContext& c, std::chrono::milliseconds limit) {
            EXPECT_EQ(limit, 1500ms);
            checked.push_back(c);
            return answer;
        };
        o.runner = [](std::function<void()> job) { job(); };
        o.defaults = &defaults;
        return std::make_unique<NetworkSelection>(*monitor, executor, o);
    }
};

NetInterface connected(const char* name, Kind kind, const char* cidr, bool primary = false) {
    auto r = record(name, kind, true, {subnet(cidr)}, primary);
    r.displayName = kind == Kind::wifi ? "Wi-Fi" : "Ethernet";
    return r;
}

TEST(NetworkSelection, AutomaticChoiceIsThePrimaryAndStartsNoCheck) {
    Fixture f;
    f.publish(
        {connected("eth0", Kind::ethernet, "10.0.0.2/24"), connected("wlan0", Kind::wifi, "192.168.1.5/24", true)});
    auto s = f.selection();
    f.executor.drain();
    EXPECT_TRUE(s->isAutomatic());
    EXPECT_EQ(s->selected()->bsdName, "wlan0");
    EXPECT_EQ(s->routeDescription(), "Wi-Fi \u00B7 wlan0");
    EXPECT_EQ(s->context()->interfaceName, "wlan0");
    EXPECT_TRUE(f.checked.empty());
    EXPECT_FALSE(f.defaults.contains("selectedInterface"));
    EXPECT_EQ(s->localNetwork(), Status::unknown);
}

TEST(NetworkSelection, RouteDescriptionNamesTheInterfaceOnce) {
    const struct {
        const char* system;
        Kind kind;
        std::string shown;
        std::string route;
    } cases[] = {
        {"wlan0", Kind::wifi, "Wi-Fi", "Wi-Fi \u00B7 wlan0"},
        {"o1", Kind::vpn, "VPN (o1)", "VPN (o1)"},
        {"br0", Kind::bridge, "Ponte (br0)", "Ponte (br0)"},
        {"c0", Kind::other, "c0", "c0"},
        {"c0", Kind::other, "", "c0"},
        // Only the name in full counts as named: "tun1" is not "tun10".
        {"tun1", Kind::vpn, "VPN (tun10)", "VPN (tun10) \u00B7 tun1"},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto r = record(c.system, c.kind, true, {subnet("10.0.0.2/24")}, true);
        r.displayName = c.shown;
        f.publish({r});
        auto s = f.selection();
        EXPECT_EQ(s->routeDescription(), c.route) << c.system << " / " << c.shown;
    }
}

TEST(NetworkSelection, AVanishedStoredNameFallsBackWithoutBeingCleared) {
    Fixture f;
    f.defaults.set("selectedInterface", "en7");
    f.publish(
        {connected("eth0", Kind::ethernet, "10.0.0.2/24"), connected("wlan0", Kind::wifi, "192.168.1.5/24", true)});
    auto s = f.selection();
    EXPECT_EQ(s->selectedName(), "en7");
    EXPECT_FALSE(s->isAutomatic());
    EXPECT_EQ(s->selected()->bsdName, "wlan0");
    f.executor.drain();
    ASSERT_EQ(f.checked.size(), 1u);  // creation with a stored name checks once
    EXPECT_EQ(f.checked[0].interfaceName, "wlan0");
    EXPECT_EQ(s->localNetwork(), Status::granted);
    EXPECT_EQ(f.defaults.string("selectedInterface"), "en7");

    // Without a primary, the first selectable interface.
    f.publish({record("tun0", Kind::vpn), connected("eth0", Kind::ethernet, "10.0.0.2/24")});
    EXPECT_EQ(s->selected()->bsdName, "eth0");
}

TEST(NetworkSelection, NoInterfacesMeansNoRouteAndUnknown) {
    Fixture f;
    auto s = f.selection();
    EXPECT_FALSE(s->selected());
    EXPECT_FALSE(s->context());
    EXPECT_EQ(s->routeDescription(), "Sem interface");
    int changes = 0;
    s->observeLocalNetwork([&] { ++changes; });
    s->checkLocalNetwork();
    f.executor.drain();
    EXPECT_EQ(s->localNetwork(), Status::unknown);
    EXPECT_EQ(changes, 0);  // already unknown
    EXPECT_TRUE(f.checked.empty());
}

TEST(NetworkSelection, AnUnusableSelectedInterfaceHasNoContext) {
    Fixture f;
    auto linkLocal = record("eth0", Kind::ethernet, true, {subnet("169.254.3.4/16")}, true);
    auto noLink = record("eth1", Kind::ethernet, false, {subnet("10.0.0.2/24")});
    f.publish({linkLocal, noLink});
    auto s = f.selection();
    EXPECT_EQ(s->selected()->bsdName, "eth0");
    EXPECT_FALSE(s->context());
    s->setSelectedName(std::string("eth1"));
    EXPECT_EQ(s->selected()->bsdName, "eth1");
    EXPECT_FALSE(s->context());
    f.executor.drain();
    EXPECT_TRUE(f.checked.empty());
}

TEST(NetworkSelection, AssigningWritesTheDefaultAndChecksOnlyOnChange) {
    Fixture f;
    f.publish(
        {connected("eth0", Kind::ethernet, "10.0.0.2/24", true), connected("wlan0", Kind::wifi, "192.168.1.5/24")});
    auto s = f.selection();
    int nameChanges = 0;
    s->observeSelectedName([&] { ++nameChanges; });

    s->setSelectedName(std::string("wlan0"));
    f.executor.drain();
    EXPECT_EQ(nameChanges, 1);
    EXPECT_EQ(f.checked.size(), 1u);
    EXPECT_EQ(f.defaults.string("selectedInterface"), "wlan0");

    f.defaults.remove("selectedInterface");
    s->setSelectedName(std::string("wlan0"));  // the same name: written back, no check
    f.executor.drain();
    EXPECT_EQ(nameChanges, 1);
    EXPECT_EQ(f.checked.size(), 1u);
    EXPECT_EQ(f.defaults.string("selectedInterface"), "wlan0");

    s->setSelectedName(std::string("eth0"));
    s->setSelectedName(std::nullopt);
    f.executor.drain();
    EXPECT_EQ(nameChanges, 3);
    EXPECT_EQ(f.checked.size(), 3u);
    EXPECT_FALSE(f.defaults.contains("selectedInterface"));
    EXPECT_TRUE(s->isAutomatic());

    // A check with the same answer publishes nothing new.
    int statusChanges = 0;
    s->observeLocalNetwork([&] { ++statusChanges; });
    s->checkLocalNetwork();
    f.executor.drain();
    EXPECT_EQ(statusChanges, 0);
    f.answer = Status::denied;
    s->checkLocalNetwork();
    f.executor.drain();
    EXPECT_EQ(statusChanges, 1);
    EXPECT_EQ(s->localNetwork(), Status::denied);
}

TEST(NetworkSelection, StartChecksAtOnceWithAListOrAfterTwoSecondsWithout) {
    {
        Fixture f;
        f.publish({connected("eth0", Kind::ethernet, "10.0.0.2/24", true)});
        auto s = f.selection();
        s->start();
        EXPECT_EQ(f.checked.size(), 1u);  // at once
        EXPECT_TRUE(f.monitor->isStarted());
    }
    {
        Fixture f;
        auto s = f.selection();
        s->start();
        f.executor.drain();
        f.executor.advance(1000ms);
        EXPECT_TRUE(f.checked.empty());
        f.publish({connected("eth0", Kind::ethernet, "10.0.0.2/24", true)});
        f.executor.advance(100ms);  // the next pass sees the list and checks
        EXPECT_EQ(f.checked.size(), 1u);
    }
    {
        Fixture f;
        f.publish({connected("eth0", Kind::ethernet, "10.0.0.2/24", true)});
        auto s = f.selection();
        s->checkLocalNetwork();
        f.executor.drain();
        ASSERT_EQ(s->localNetwork(), Status::granted);
        f.publish({});  // the list is empty when start() runs
        s->start();
        f.executor.drain();
        f.executor.advance(1900ms);
        EXPECT_EQ(s->localNetwork(), Status::granted);
        f.executor.advance(200ms);  // about 2 s without a list: checked anyway
        EXPECT_EQ(s->localNetwork(), Status::unknown);
    }
}

TEST(NetworkSelection, ChecksFinishingAfterTheSelectionIsGoneAreDropped) {
    Fixture f;
    f.publish({connected("eth0", Kind::ethernet, "10.0.0.2/24", true)});
    std::vector<std::function<void()>> parked;
    NetworkSelection::Options o;
    o.checker = [](const NetworkContext&, std::chrono::milliseconds) { return Status::granted; };
    o.runner = [&](std::function<void()> job) { parked.push_back(std::move(job)); };
    o.defaults = &f.defaults;
    {
        NetworkSelection s(*f.monitor, f.executor, o);
        s.checkLocalNetwork();
    }
    for (auto& job : parked) job();
    f.executor.drain();
    SUCCEED();
}

}  // namespace
}  // namespace kestrava
