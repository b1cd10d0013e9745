#pragma once
// The application model on a hand-driven main thread: a QueueExecutor whose
// clock is also the model's, background work run inline (its results still
// arrive through the executor), and stand-ins for every system check.
#include "LanCore/Interfaces/SystemSettings.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeMenuBar/Model/ProbeAppModel.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrava::testing {

class FakeLoginService : public LoginItemService {
public:
    Status current = Status::notRegistered;
    int settingsOpened = 0;
    Status status() const override { return current; }
    void registerItem() override { current = Status::enabled; }
    void unregisterItem() override { current = Status::notRegistered; }
    void openSettings() override { ++settingsOpened; }
};

class ModelFixture : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        defaults = std::make_unique<UserDefaults>(folder / "config" / "defaults.json");
        logger = std::make_shared<ProbeLogger>(folder / "logs" / "probe.log", 10'000'000, 2, true,
                                               std::make_shared<SilentSystemLog>());
        loginService = std::make_shared<FakeLoginService>();
        network = lan("eth0", IPv4Address(192, 168, 1, 10), 24, IPv4Address(192, 168, 1, 1));
    }
    void TearDown() override { model.reset(); }

    static NetInterface lan(std::string name, IPv4Address address, int prefix, std::optional<IPv4Address> gateway) {
        NetInterface i;
        i.bsdName = std::move(name);
        i.displayName = "Ethernet";
        i.kind = NetInterface::Kind::ethernet;
        i.index = 2;
        i.isUp = i.hasLink = i.isPrimary = true;
        i.ipv4 = {IPv4Subnet(address, prefix)};
        i.gateway = gateway;
        return i;
    }

    ProbeServer::Configuration loopbackConfiguration(std::uint16_t port = 0) {
        ProbeServer::Configuration c = ProbeAppModel::defaultConfiguration();
        c.port = port;
        c.bindAddress = IPv4Address(127, 0, 0, 1);
        c.udpBufferBytes = 256 * 1024;
        c.reactorThreads = 1;
        return c;
    }

    ProbeAppModel::Environment environment() {
        ProbeAppModel::Environment env;
        env.executor = &queue;
        env.monotonicNow = [this] { return Clock::time_point{} + std::chrono::hours(1) + queue.now(); };
        env.wallNow = [this] { return wallBase + queue.now(); };
        env.runInBackground = [](ProbeAppModel::Job job) { job(); };
        env.inventory = [this] {
            ++inventoryCalls;
            return network ? std::vector<NetInterface>{*network} : std::vector<NetInterface>{};
        };
        env.localNetworkCheck = [this](const NetworkContext&, std::chrono::milliseconds timeout) {
            localChecks.push_back(queue.now());
            EXPECT_EQ(timeout, std::chrono::milliseconds(1500));
            if (!localAnswers.empty()) {
                auto answer = localAnswers.front();
                if (localAnswers.size() > 1) localAnswers.erase(localAnswers.begin());
                return answer;
            }
            return LocalNetworkAccess::Status::unknown;
        };
        env.triggerPrompt = [this](IPv4Address target, std::uint32_t index) {
            prompts.push_back(target);
            EXPECT_EQ(index, 2u);
        };
        env.firewallCheck = [this](const std::vector<std::string>& paths, std::uint16_t) {
            firewallChecks.push_back(queue.now());
            auto status = firewallAnswers.front();
            if (firewallAnswers.size() > 1) firewallAnswers.erase(firewallAnswers.begin());
            status.appPath = paths.empty() ? "" : paths.front();
            return status;
        };
        env.portOwnerLookup = [](std::uint16_t port) { return PortOwner::lookup(port); };
        env.hostInfo = [this] {
            ++hostRefreshes;
            ProbeHostInfo host;
            if (hasAddress) {
                ProbeHostInfo::Interface wired;
                wired.bsdName = "eth0";
                wired.displayName = "Ethernet";
                wired.ip = IPv4Address(192, 168, 1, 10);
                wired.prefix = 24;
                wired.up = true;
                wired.isPrimary = true;
                host.interfaces.push_back(wired);
            }
            return host;
        };
        env.loginItem = loginService;
        env.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return opens;
        };
        env.terminate = [this] { ++terminated; };
        env.executable = "/opt/kestrava/bin/kestrava-probe";
        env.version = "2.3.4";
        env.systemVersion = "Linux 6.1";
        return env;
    }

    void makeModel(std::optional<ProbeServer::Configuration> c, ProbeAppModel::Environment env) {
        model = std::make_unique<ProbeAppModel>(*defaults, std::move(c), logger, std::move(env));
    }
    void makeModel() { makeModel(loopbackConfiguration(), environment()); }

    // Runs the main thread until the condition holds (the server's threads
    // post real work), for at most a few seconds.
    template <typename Condition>
    bool pump(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            queue.drain();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        queue.drain();
        return condition();
    }

    std::string logText() const {
        std::ifstream file(folder / "logs" / "probe.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static FirewallStatus firewallStatus(FirewallStatus::Global global, std::optional<bool> blockAll,
                                         FirewallStatus::AppRule app) {
        return FirewallStatus{global, blockAll, std::nullopt, app, ""};
    }

    TempFolder folder;
    QueueExecutor queue;
    std::chrono::system_clock::time_point wallBase = std::chrono::system_clock::now();
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<ProbeLogger> logger;
    std::shared_ptr<FakeLoginService> loginService;
    std::optional<NetInterface> network;

    int inventoryCalls = 0;
    int hostRefreshes = 0;
    // The host description lists one wired address; false: none.
    bool hasAddress = true;
    int terminated = 0;
    std::vector<MainExecutor::Duration> localChecks;
    std::vector<LocalNetworkAccess::Status> localAnswers;
    std::vector<IPv4Address> prompts;
    std::vector<MainExecutor::Duration> firewallChecks;
    std::vector<FirewallStatus> firewallAnswers{
        firewallStatus(FirewallStatus::Global::off, std::nullopt, FirewallStatus::AppRule::unknown)};
    std::vector<std::string> opened;
    bool opens = true;  // whether the stand-in desktop opens what it is asked

    std::unique_ptr<ProbeAppModel> model;
};

}  // namespace kestrava::testing
