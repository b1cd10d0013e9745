#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "Platform/Log/SystemLog.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava::testing {

// Keeps the tests' lines out of the machine's system log.
class SilentSystemLog : public SystemLog {
public:
    SilentSystemLog() : SystemLog("kestrava-tests", "servidor") {}
    void write(Type, std::string_view) override {}
};

// A real server on 127.0.0.1 with a free port, logging (debug included) into a
// temporary folder, with short deadlines.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        logger = std::make_shared<ProbeLogger>(folder / "probe.log", 10'000'000, 2, true,
                                               std::make_shared<SilentSystemLog>());
    }
    void TearDown() override {
        if (server) server->stop();
    }

    ProbeServer::Configuration configuration() const {
        ProbeServer::Configuration c;
        c.services = standardServices();
        c.port = 0;
        c.bindAddress = IPv4Address(127, 0, 0, 1);
        c.idleTimeout = 30;
        c.version = "9.9.9";
        c.udpBufferBytes = 256 * 1024;
        c.reactorThreads = 2;
        c.timeouts.preamble = 5;
        c.timeouts.dataConnections = 5;
        return c;
    }

    void startServer(ProbeServer::Configuration c) {
        server = std::make_unique<ProbeServer>(std::move(c), logger);
        server->start();
        port = server->port();
    }
    void startServer() { startServer(configuration()); }

    std::string logText() const {
        std::ifstream file(folder / "probe.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The default waits leave room for sanitizer builds on a loaded machine;
    // they only matter when the condition is late.
    bool logContains(const std::string& line,
                     std::chrono::milliseconds within = std::chrono::milliseconds(10000)) const {
        return eventually([&] { return logText().find(line) != std::string::npos; }, within);
    }

    static bool eventually(const std::function<bool()>& condition,
                           std::chrono::milliseconds within = std::chrono::milliseconds(10000)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    TempFolder folder;
    std::shared_ptr<ProbeLogger> logger;
    std::unique_ptr<ProbeServer> server;
    std::uint16_t port = 0;
};

}  // namespace kestrava::testing
