#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "HeadlessProbe.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeOptions.hpp"
#include "ProbeServer/Status/RecentTestsStore.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"
#include "Support/FreePort.hpp"
#include "Support/TempFolder.hpp"

extern char** environ;

using namespace kestrava;
using namespace std::chrono_literals;

namespace {

using kestrava::testing::freePort;

bool connects(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = IPv4Address(127, 0, 0, 1).socketAddress(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The child's environment: the user's folders inside the test's own folder.
std::vector<std::string> environmentIn(const std::filesystem::path& folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_", 0) == 0 || entry.rfind("HOME=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + folder.string());
    env.push_back("XDG_STATE_HOME=" + (folder / "state").string());
    env.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    env.push_back("XDG_DATA_HOME=" + (folder / "data").string());
    return env;
}

pid_t spawnProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
    std::vector<char*> argv{const_cast<char*>(KESTRAVA_PROBE_BINARY)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, KESTRAVA_PROBE_BINARY, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// The exit status, or nullopt when the process is still running after the time.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

}  // namespace

TEST(ProbeOptions, ReadsHeadlessAndPort) {
    const auto options = ProbeOptions::parse({"--headless", "--port", "0"});
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(ProbeOptions::parse({"--port=47475"}).port, 47475);
    EXPECT_FALSE(ProbeOptions::parse({}).port.has_value());
    EXPECT_EQ(chooseMode(ProbeOptions::parse({})), ProbeMode::headless);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--port"}, {"--port", "70000"}, {"--port", "12a"}, {"--port", ""}, {"--tray"}})
        EXPECT_THROW(ProbeOptions::parse(bad), std::invalid_argument);
}

TEST(HeadlessProbe, UsesTheApplicationsDefaultConfiguration) {
    const auto c = HeadlessProbe::defaultConfiguration("1.2.3");
    EXPECT_EQ(c.port, 47474);
    EXPECT_EQ(c.bindAddress, IPv4Address::any);
    EXPECT_EQ(c.idleTimeout, 60.0);
    EXPECT_EQ(c.udpBufferBytes, 4 * 1024 * 1024);
    EXPECT_EQ(c.loadKeepaliveTimeout, 6.0);
    EXPECT_FALSE(c.reactorThreads.has_value());
    EXPECT_FALSE(c.loadMaxConnections.has_value());
    EXPECT_EQ(c.version, "1.2.3");
    EXPECT_TRUE(std::dynamic_pointer_cast<NativePeerOrigin>(c.peerOrigin)) << "the probe-to-probe origin";
}

TEST(HeadlessProbe, RestoresTheRecentTestsAndSavesThemBack) {
    kestrava::testing::TempFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    ProbeTestRecord record;
    record.peer = "10.0.0.2";
    record.seconds = 10;
    record.txMbps = 94.3;
    RecentTestsStore writer(defaults);
    ASSERT_TRUE(writer.save({record}));

    HeadlessProbe::Settings settings;
    settings.port = 0;
    settings.logFile = folder / "logs" / "probe.log";
    settings.defaults = &defaults;
    int polls = 0;
    EXPECT_EQ(HeadlessProbe::run(settings, [&] { return ++polls > 3; }), 0);
    RecentTestsStore reader(defaults);
    const auto restored = reader.restore();
    ASSERT_TRUE(restored.has_value());
    ASSERT_EQ(restored->size(), 1u);
    EXPECT_EQ(restored->front().peer, "10.0.0.2");
    std::ifstream log(settings.logFile);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("ouvindo em TCP e UDP 0.0.0.0:"), std::string::npos);
    EXPECT_NE(text.str().find("Kestrava Probe parado"), std::string::npos);
}

TEST(ProbeBinary, ServesOnTheGivenPortAndExitsCleanlyOnSigterm) {
    kestrava::testing::TempFolder folder;
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    const pid_t pid = spawnProbe({"--headless", "--port", std::to_string(port)}, environmentIn(folder.path()));
    ASSERT_GT(pid, 0);
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
        up = connects(port);
        if (!up) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(up);
    // A client that stays connected does not hold the stop up.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = IPv4Address(127, 0, 0, 1).socketAddress(port);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::send(client, "KVTP/1\r\nC", 9, MSG_NOSIGNAL);
    std::this_thread::sleep_for(100ms);

    const auto start = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    const auto code = waitFor(pid, 3s);
    if (!code) {
        ::kill(pid, SIGKILL);
        (void)waitFor(pid, 2s);
    }
    ASSERT_TRUE(code.has_value()) << "still running 3 s after SIGTERM";
    EXPECT_EQ(*code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ::close(client);
    EXPECT_TRUE(std::filesystem::exists(folder / "state" / "Kestrava Probe" / "probe.log"));
}

TEST(ProbeBinary, ATakenPortEndsWithTheStartErrorAndExitCodeOne) {
    kestrava::testing::TempFolder folder;
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = IPv4Address(0, 0, 0, 0).socketAddress(0);
    ::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(taken, 1);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const pid_t pid =
        spawnProbe({"--headless", "--port", std::to_string(ntohs(address.sin_port))}, environmentIn(folder.path()));
    ASSERT_GT(pid, 0);
    const auto code = waitFor(pid, 5s);
    if (!code) ::kill(pid, SIGKILL);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    ::close(taken);

    const pid_t bad = spawnProbe({"--porta"}, environmentIn(folder.path()));
    EXPECT_EQ(waitFor(bad, 5s), 2);
}
