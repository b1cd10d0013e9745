// The built probe, started headless twice on loopback: one acts as the origin
// of a probe-to-probe test towards the other, driven by the protocol client.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Planes/RemoteTCPPlane.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "Support/FreePort.hpp"
#include "Support/TempFolder.hpp"

extern char** environ;

using namespace kestrava;
using namespace std::chrono_literals;

namespace {

// A headless probe with its user folders in its own temporary folder; stopped
// with SIGTERM when the test ends.
class RunningProbe {
public:
    explicit RunningProbe(std::uint16_t port) : port(port) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_", 0) == 0 || entry.rfind("HOME=", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + folder.path().string());
        env.push_back("XDG_STATE_HOME=" + (folder.path() / "state").string());
        env.push_back("XDG_CONFIG_HOME=" + (folder.path() / "config").string());
        env.push_back("XDG_DATA_HOME=" + (folder.path() / "data").string());
        const std::string portText = std::to_string(port);
        std::vector<char*> argv{const_cast<char*>(KESTRAVA_PROBE_BINARY), const_cast<char*>("--headless"),
                                const_cast<char*>("--port"), const_cast<char*>(portText.c_str()), nullptr};
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&pid, KESTRAVA_PROBE_BINARY, nullptr, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    }
    ~RunningProbe() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid, SIGKILL);
        (void)::waitpid(pid, nullptr, 0);
    }

    // Hello answered with a welcome.
    bool answers(IPv4Address address) const {
        for (int i = 0; i < 300; ++i) {
            try {
                auto control = KVTPControl::open(address, port, std::nullopt, 1);
                control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
                (void)control->expect(2, "apresentação", [](const KVTPIncoming& m) -> std::optional<int> {
                    if (m.is<KVTPIncoming::Welcome>()) return 1;
                    return std::nullopt;
                });
                control->close();
                return true;
            } catch (const ProbeFailure&) {
                std::this_thread::sleep_for(20ms);
            }
        }
        return false;
    }

    kestrava::testing::TempFolder folder;
    std::uint16_t port;
    pid_t pid = -1;
};

template <typename T>
T expectMessage(KVTPControl& control, double seconds = 15) {
    return control.expect(seconds, "mensagem do teste", [](const KVTPIncoming& m) -> std::optional<T> {
        if (auto* value = m.get<T>()) return *value;
        return std::nullopt;
    });
}

}  // namespace

TEST(ProbeBinary, AHeadlessProbeServesAProbeToProbeTestTowardsAnother) {
    const IPv4Address origin(127, 0, 0, 1);
    const IPv4Address target(127, 0, 0, 2);
    RunningProbe originProbe(kestrava::testing::freePort());
    RunningProbe targetProbe(kestrava::testing::freePort());
    ASSERT_GT(originProbe.pid, 0);
    ASSERT_GT(targetProbe.pid, 0);
    ASSERT_NE(originProbe.port, targetProbe.port);
    ASSERT_TRUE(originProbe.answers(origin));
    ASSERT_TRUE(targetProbe.answers(target));

    // openPeer requires "peer" among the origin's features.
    auto peer = KVTPControl::openPeer(origin, originProbe.port, std::nullopt, 5, target, targetProbe.port);
    const auto& features = peer.origin.features;
    EXPECT_NE(std::find(features.begin(), features.end(), "peer"), features.end());
    ASSERT_TRUE(peer.ready.local);
    auto& control = *peer.control;
    control.send(KVTPOutgoing::Hello{KVTP::clientDescription()});
    (void)expectMessage<KVTPIncoming::Welcome>(control);

    control.send(KVTPOutgoing::TCP{KVTPOutgoing::TCPTestDirection::download, 2, 1});
    (void)expectMessage<KVTPIncoming::Ready>(control);
    auto plane = RemoteTCPPlane::open(peer.control, SpeedDirection::download, 2);
    const auto result = expectMessage<KVTPIncoming::TCPResult>(control, 20);
    ASSERT_TRUE(result.txBytes);
    EXPECT_GT(*result.txBytes, 0u);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!plane->finishedAll() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(plane->finishedAll());
    EXPECT_EQ(plane->bytes(), *result.txBytes) << "the origin counted what the target sent";
    plane->cleanup();
    control.close();
}
