// The real kestrava-probe under an X server of its own (Xvfb), with the
// user's folders in a temporary folder: the first launch shows the assistant,
// a loopback client's TCP download shows in the panel and is kept, quitting
// frees the port and ends the log with the quit line, a relaunch shows no
// assistant and keeps the records, and a second copy alerts and leaves
// without binding.
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Server/ProbeTestClient.hpp"
#include "Support/FreePort.hpp"
#include "Support/PrivateSessionBus.hpp"
#include "Support/TempFolder.hpp"
#include "XSession.hpp"

#include <QDir>
#include <QImage>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrava::testing {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// A child process, killed and reaped when the test leaves early.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>& env,
          const posix_spawn_file_actions_t* actions = nullptr) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ > 0 && !code_) {
            ::kill(pid_, SIGKILL);
            (void)wait(5s);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The exit code (128 + signal for a signal), or nothing while it still runs.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        if (code_) return code_;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code_;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }

private:
    pid_t pid_ = -1;
    std::optional<int> code_;
};

using kestrava::testing::freePort;

bool connects(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = IPv4Address(127, 0, 0, 1).socketAddress(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool bindable(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = IPv4Address::any.socketAddress(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void save(const QImage& image, const QString& name) {
    const char* root = std::getenv("KESTRAVA_SCREENSHOTS");
    const QString folder = QString::fromLocal8Bit(root ? root : KESTRAVA_SCREENSHOTS_DIR) + "/ProbeMenuBar";
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/" + name + ".png")) << name.toStdString();
}

QColor color(RgbColor rgb) { return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue)); }

// Whether the image holds a pixel close to the colour.
bool contains(const QImage& image, QColor color, int tolerance = 18) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <=
                tolerance)
                return true;
        }
    return false;
}

// The virtual display, on a number the X server picks itself.
class VirtualDisplay {
public:
    static std::unique_ptr<VirtualDisplay> start(const std::string& xvfb, const std::string& screen = "1280x900x24") {
        int fds[2];
        if (::pipe(fds) != 0) return nullptr;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay);
        display->server = std::make_unique<Child>(
            xvfb,
            std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
            env);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end && ::poll(&p, 1, 200) >= 0) {
            char c = 0;
            if (p.revents & POLLIN) {
                const ssize_t n = ::read(fds[0], &c, 1);
                if (n <= 0 || c == '\n') break;
                number += c;
            }
        }
        ::close(fds[0]);
        if (number.empty()) return nullptr;
        display->name = ":" + number;
        return display;
    }
    std::string name;
    std::unique_ptr<Child> server;
};

class TrayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto xvfb = findInPath("Xvfb");
        if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no display to run the tray on";
        display = VirtualDisplay::start(*xvfb, screenSize());
        ASSERT_TRUE(display) << "Xvfb did not start";
        for (int i = 0; i < 50 && !x; ++i) {
            x = XSession::open(display->name);
            if (!x) std::this_thread::sleep_for(100ms);
        }
        if (!x) GTEST_SKIP() << "no X client library to look at the display";
        // The probe's session bus, whatever the caller's session has.
        bus = std::make_unique<test::PrivateSessionBus>();
        ::mkdir((folder.path() / "run").c_str(), 0700);
    }

    // The stand-ins for the desktop opener: they start, then fail as gio does
    // with no application for the type.
    void failingOpeners() {
        const auto stubs = folder.path() / "stubs";
        std::filesystem::create_directories(stubs);
        for (const char* name : {"xdg-open", "gio"}) {
            std::ofstream(stubs / name) << "#!/bin/sh\necho \"" << name
                                        << ": Failed to find default application for content type\" >&2\nexit 2\n";
            std::filesystem::permissions(stubs / name, std::filesystem::perms::owner_all);
        }
        extraPath = stubs.string();
    }

    // The controls steps 1 and 2 show before the login switch, as the log
    // tells the outcome of the first checks.
    int controlsBeforeTheSwitch() {
        const std::string log = readFile(logFile());
        auto last = [&](const std::string& prefix) -> std::string {
            const auto at = log.rfind(prefix);
            if (at == std::string::npos) return {};
            return log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size());
        };
        const std::string localNetwork = last("Rede Local: ");
        const int localNetworkButtons = localNetwork == "permitida" ? 0 : localNetwork == "negada" ? 1 : 2;
        const std::string firewall = last("Firewall: ");
        const bool firewallFine = firewall == "Firewall do sistema desligado" ||
                                  firewall == "Firewall: Kestrava Probe liberado" ||
                                  firewall == "Nenhum firewall encontrado neste computador";
        return localNetworkButtons + (firewallFine ? 1 : 2);
    }

    // The virtual screen, as Xvfb takes it.
    virtual std::string screenSize() const { return "1280x900x24"; }

    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!extraPath.empty() && entry.rfind("PATH=", 0) == 0) {
                env.push_back("PATH=" + extraPath + ":" + entry.substr(5));
                continue;
            }
            if (entry.rfind("XDG_", 0) == 0 || entry.rfind("HOME=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
                entry.rfind("WAYLAND_DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        const auto root = folder.path();
        env.push_back("HOME=" + root.string());
        env.push_back("XDG_STATE_HOME=" + (root / "state").string());
        env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        env.push_back("XDG_DATA_HOME=" + (root / "data").string());
        env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
        env.push_back("DISPLAY=" + display->name);
        return env;
    }

    std::unique_ptr<Child> launch(std::uint16_t port) {
        return std::make_unique<Child>(KESTRAVA_PROBE_BINARY, std::vector<std::string>{"--port", std::to_string(port)},
                                       environment());
    }

    std::filesystem::path logFile() const { return folder.path() / "state" / "Kestrava Probe" / "probe.log"; }

    std::string storedDefaults() const {
        std::string all;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path() / "config", error))
            if (entry.path().filename() == "defaults.json") all += readFile(entry.path());
        return all;
    }

    // A small window manager on the display; false when none is installed.
    bool startWindowManager() {
        const auto openbox = findInPath("openbox");
        if (!openbox) return false;
        std::vector<std::string> env = environment();
        windowManager = std::make_unique<Child>(*openbox, std::vector<std::string>{"--sm-disable"}, env);
        return eventually([&] { return x->hasWindowManager(); }, 10s);
    }

    // The first Local Network and firewall checks ended (and settled).
    bool firstChecksLogged() {
        const bool logged = eventually(
            [&] {
                const std::string log = readFile(logFile());
                return log.find("Rede Local: ") != std::string::npos && log.find("Firewall: ") != std::string::npos;
            },
            10s);
        std::this_thread::sleep_for(500ms);
        return logged;
    }

    // The tray icon's window: small, without a role.
    std::optional<XSession::Window> trayIcon(pid_t pid, std::chrono::milliseconds limit = 5s) {
        std::optional<XSession::Window> icon;
        eventually(
            [&] {
                for (const auto& w : x->windowsOf(pid))
                    if (w.role.isEmpty() && w.width <= 64 && w.height <= 64 && w.width > 1) icon = w;
                return icon.has_value();
            },
            limit);
        return icon;
    }

    std::optional<XSession::Window> waitForWindow(pid_t pid, const QString& role,
                                                  std::chrono::milliseconds limit = 10s) {
        std::optional<XSession::Window> window;
        eventually([&] { return (window = x->viewableWindow(pid, role)).has_value(); }, limit);
        return window;
    }

    TempFolder folder;
    // Put before the PATH the probe gets (stand-ins for desktop tools).
    std::string extraPath;
    std::unique_ptr<test::PrivateSessionBus> bus;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<XSession> x;
    std::unique_ptr<Child> windowManager;
};

// Reads a download connection until the probe closes it.
void drain(DataClient& connection) {
    std::vector<std::uint8_t> buffer(256 * 1024);
    while (::recv(connection.fd(), buffer.data(), buffer.size(), 0) > 0) {}
}

// A loopback client's two-second TCP download, its data read in a thread
// until the probe closes the connection.
class LoopbackDownload {
public:
    explicit LoopbackDownload(std::uint16_t port) : client_(port) {
        auto token = client_.hello("Kestrava e2e");
        if (!token) return;
        client_.send({{"type", "tcp"}, {"direction", "download"}, {"streams", 1}, {"duration", 2.0}});
        if (!client_.read()) return;  // ready
        data_ = std::make_unique<DataClient>(port, *token, DataDirection::download, 0);
        sink_ = std::thread([this] { drain(*data_); });
    }
    ~LoopbackDownload() { (void)finish(); }
    LoopbackDownload(const LoopbackDownload&) = delete;
    LoopbackDownload& operator=(const LoopbackDownload&) = delete;

    bool started() const { return data_ != nullptr; }
    // Whether the result came; the data connection has ended then.
    bool finish() {
        if (!sink_.joinable()) return result_;
        result_ = client_.readType("result", 10s).has_value();
        sink_.join();
        return result_;
    }

private:
    ControlClient client_;
    std::unique_ptr<DataClient> data_;
    std::thread sink_;
    bool result_ = false;
};

TEST_F(TrayEndToEnd, FirstRunTestQuitRelaunchAndASecondCopy) {
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    const QColor downloadArrow = QColor::fromRgbF(0.05f, 0.62f, 0.98f);

    // First launch: the panel window (no tray on a bare X server) and the assistant.
    auto first = launch(port);
    ASSERT_GT(first->pid(), 0);
    ASSERT_TRUE(eventually([&] { return connects(port); }, 10s)) << readFile(logFile());
    auto welcome = waitForWindow(first->pid(), "welcome");
    ASSERT_TRUE(welcome) << "the first launch shows no assistant";
    auto panel = waitForWindow(first->pid(), "panel");
    ASSERT_TRUE(panel) << "no panel window";
    // Side by side, the panel not under the assistant.
    EXPECT_FALSE(x->geometry(panel->id).intersects(x->geometry(welcome->id)));
    ASSERT_TRUE(
        eventually([&] { return x->title(panel->id) == QStringLiteral("Kestrava Probe: Pronto para testes"); }, 5s))
        << x->title(panel->id).toStdString();
    std::this_thread::sleep_for(300ms);
    save(x->picture(welcome->id), "e2e-first-run-welcome");
    const QImage idle = x->picture(panel->id);
    save(idle, "e2e-first-run-panel");
    EXPECT_FALSE(contains(idle, downloadArrow)) << "a download mark before any test";

    // A loopback client runs a TCP download: the panel follows it.
    {
        LoopbackDownload download(port);
        ASSERT_TRUE(download.started());
        const bool live = eventually(
            [&] {
                return x->title(panel->id).startsWith(
                    QStringLiteral("Kestrava Probe: Testando com 127.0.0.1 — download "));
            },
            5s);
        EXPECT_TRUE(live) << x->title(panel->id).toStdString();
        std::this_thread::sleep_for(300ms);
        const QImage running = x->picture(panel->id);
        save(running, "e2e-panel-live-test");
        EXPECT_TRUE(contains(running, downloadArrow)) << "no live card in the panel";
        EXPECT_TRUE(download.finish());
    }
    ASSERT_TRUE(
        eventually([&] { return x->title(panel->id) == QStringLiteral("Kestrava Probe: Pronto para testes"); }, 5s));
    std::this_thread::sleep_for(300ms);
    const QImage after = x->picture(panel->id);
    save(after, "e2e-panel-after-test");
    EXPECT_TRUE(contains(after, downloadArrow)) << "no record under the latest tests";
    EXPECT_TRUE(eventually([&] { return storedDefaults().find("probe.recentTests") != std::string::npos; }, 3s));

    // A second copy while the first runs: it asks the first to come forward
    // and leaves without a server and without a window of its own.
    {
        const std::uint16_t otherPort = freePort();
        Child second(KESTRAVA_PROBE_BINARY, {"--port", std::to_string(otherPort)}, environment());
        ASSERT_GT(second.pid(), 0);
        const auto code = second.wait(10s);
        ASSERT_TRUE(code.has_value()) << "the second copy still runs";
        EXPECT_EQ(*code, 0);
        EXPECT_FALSE(connects(otherPort));
        EXPECT_TRUE(bindable(otherPort));
        const std::string log = readFile(logFile());
        EXPECT_NE(log.find("Outra cópia do Kestrava Probe já está aberta (pid " + std::to_string(first->pid()) +
                           "): esta foi encerrada"),
                  std::string::npos);
        EXPECT_TRUE(eventually(
            [&] {
                return readFile(logFile()).find("Outra cópia foi aberta: o painel vem para a frente") !=
                       std::string::npos;
            },
            5s));
    }
    EXPECT_TRUE(connects(port)) << "the first copy stopped serving";

    // "Pronto" (Return) stores the flag and closes the assistant; Ctrl+Q in the panel quits.
    x->key(welcome->id, '\r', false);
    EXPECT_TRUE(eventually([&] { return !x->viewableWindow(first->pid(), "welcome"); }, 5s))
        << "the assistant stays open";
    EXPECT_TRUE(eventually([&] { return storedDefaults().find("probe.welcomeCompleted") != std::string::npos; }, 3s));
    x->key(panel->id, 'q', true);
    const auto code = first->wait(8s);
    ASSERT_TRUE(code.has_value()) << "Ctrl+Q did not quit";
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(connects(port));
    EXPECT_TRUE(bindable(port));
    const std::string log = readFile(logFile());
    ASSERT_FALSE(log.empty());
    const std::string lastLine = log.substr(log.find_last_of('\n', log.size() - 2) + 1);
    EXPECT_NE(lastLine.find("[info] Kestrava Probe encerrado pelo menu"), std::string::npos) << lastLine;

    // Relaunch: no assistant, the records are back.
    auto again = launch(port);
    ASSERT_TRUE(eventually([&] { return connects(port); }, 10s));
    auto panelAgain = waitForWindow(again->pid(), "panel");
    ASSERT_TRUE(panelAgain);
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(x->viewableWindow(again->pid(), "welcome")) << "the assistant came back";
    const QImage restored = x->picture(panelAgain->id);
    save(restored, "e2e-relaunch-panel");
    EXPECT_TRUE(contains(restored, downloadArrow)) << "the records were not restored";
    ::kill(again->pid(), SIGTERM);
    EXPECT_EQ(again->wait(5s), 0);
}

// With a window manager but no tray, and without either: closing the panel
// window leaves it reachable (minimised where a window manager can, shown
// where none can), a second copy brings it back to the front, and quitting
// leaves no process behind.
class NoTrayRoad : public TrayEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(NoTrayRoad, ClosingKeepsThePanelReachableAndASecondCopyBringsItBack) {
    const bool withWindowManager = GetParam();
    if (withWindowManager && !startWindowManager()) GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
    const std::uint16_t port = freePort();
    auto probe = launch(port);
    ASSERT_TRUE(eventually([&] { return connects(port); }, 10s)) << readFile(logFile());
    auto panel = waitForWindow(probe->pid(), "panel");
    ASSERT_TRUE(panel) << "no panel window";
    auto welcome = waitForWindow(probe->pid(), "welcome");
    ASSERT_TRUE(welcome);
    x->key(welcome->id, '\r', false);  // "Pronto": the assistant is not due any more
    ASSERT_TRUE(eventually([&] { return !x->viewableWindow(probe->pid(), "welcome"); }, 5s));

    if (withWindowManager) ASSERT_TRUE(eventually([&] { return x->wmState(panel->id) == 1; }, 20s)) << "not managed";
    // As a user would, close it once the desktop has settled around the new
    // window: on a loaded machine the window manager may still be placing it.
    std::this_thread::sleep_for(1s);
    x->requestClose(panel->id);
    if (withWindowManager)
        EXPECT_TRUE(eventually([&] { return x->wmState(panel->id) == 3; }, 20s))
            << "the closed window is not minimised (state " << x->wmState(panel->id) << ")";
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(probe->wait(10ms).has_value()) << "closing the window quit the probe";
    if (!withWindowManager)
        EXPECT_TRUE(x->viewableWindow(probe->pid(), "panel"))
            << "the closed window disappeared with nothing to bring it back";

    Child second(KESTRAVA_PROBE_BINARY, {"--port", std::to_string(freePort())}, environment());
    ASSERT_TRUE(second.wait(10s).has_value()) << "the second copy still runs";
    EXPECT_TRUE(eventually([&] { return x->viewableWindow(probe->pid(), "panel").has_value(); }, 20s))
        << "the second copy did not bring the panel back";
    if (withWindowManager) EXPECT_EQ(x->wmState(panel->id), 1);
    EXPECT_FALSE(x->viewableWindow(probe->pid(), "welcome")) << "the assistant came back though it was done";
    std::this_thread::sleep_for(400ms);
    save(x->picture(panel->id), withWindowManager ? "e2e-no-tray-panel-back-openbox" : "e2e-no-tray-panel-back");

    x->key(panel->id, 'q', true);
    const auto code = probe->wait(8s);
    ASSERT_TRUE(code.has_value()) << "Ctrl+Q did not quit";
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(connects(port));
    EXPECT_NE(readFile(logFile()).find("Kestrava Probe encerrado pelo menu"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoTrayRoad, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWindowManager" : "WithoutWindowManager"; });

// A tray host that arrives while the probe runs takes the panel to its icon;
// when it leaves, the panel comes back as a window.
TEST_F(TrayEndToEnd, ThePanelFollowsATrayHostThatComesAndGoes) {
    startWindowManager();
    const std::uint16_t port = freePort();
    auto probe = launch(port);
    ASSERT_TRUE(eventually([&] { return connects(port); }, 10s)) << readFile(logFile());
    auto window = waitForWindow(probe->pid(), "panel");
    ASSERT_TRUE(window) << "no panel window without a tray";
    x->requestClose(window->id);  // minimised, as the tray arrives
    std::this_thread::sleep_for(500ms);

    ASSERT_TRUE(x->pretendTrayHost());
    EXPECT_TRUE(eventually([&] { return !x->viewableWindow(probe->pid(), "panel"); }, 5s))
        << "the panel window stayed though a tray came";
    EXPECT_TRUE(eventually(
        [&] { return readFile(logFile()).find("Área de notificação encontrada") != std::string::npos; }, 5s));
    if (auto icon = trayIcon(probe->pid())) {
        x->click(icon->id);
        auto popup = waitForWindow(probe->pid(), "panel", 5s);
        ASSERT_TRUE(popup) << "the icon opened no panel";
        EXPECT_TRUE(x->overrideRedirect(popup->id)) << "the panel did not become a popup";
    }

    x->dropTrayHost();
    EXPECT_TRUE(eventually(
        [&] {
            return readFile(logFile()).find("Sem área de notificação: o painel fica numa janela") != std::string::npos;
        },
        5s));
    std::optional<XSession::Window> back;
    EXPECT_TRUE(eventually(
        [&] { return (back = x->viewableWindow(probe->pid(), "panel")) && !x->overrideRedirect(back->id); }, 5s))
        << "the tray left and the panel did not come back as a window";
    EXPECT_EQ(probe->wait(10ms), std::nullopt);
    ::kill(probe->pid(), SIGTERM);
    EXPECT_EQ(probe->wait(5s), 0);
}

// The popup keeps the edge that faces its icon still while its content grows
// (a test starts) and shrinks (it ends), and Escape closes it.
TEST_F(TrayEndToEnd, ThePopupEdgeByTheIconStaysPutAsRowsComeAndGo) {
    ASSERT_TRUE(x->pretendTrayHost());
    const std::uint16_t port = freePort();
    auto probe = launch(port);
    ASSERT_TRUE(eventually([&] { return connects(port); }, 10s)) << readFile(logFile());
    auto icon = trayIcon(probe->pid());
    if (!icon) GTEST_SKIP() << "Qt made no tray icon window for the stand-in tray host";
    // An icon at the bottom of the screen, as on a bottom panel.
    x->move(icon->id, 1180, 870);
    std::this_thread::sleep_for(300ms);
    const QRect iconAt = x->geometry(icon->id);
    x->click(icon->id);
    auto panel = waitForWindow(probe->pid(), "panel", 5s);
    ASSERT_TRUE(panel);
    std::this_thread::sleep_for(300ms);
    const QRect idle = x->geometry(panel->id);
    ASSERT_FALSE(idle.isEmpty());
    EXPECT_LE(idle.bottom(), iconAt.top()) << "the popup covers its icon";
    EXPECT_GE(idle.top(), 0);
    EXPECT_LE(idle.right(), 1279);
    const int edge = idle.bottom();

    {
        LoopbackDownload download(port);
        ASSERT_TRUE(download.started());
        QRect live;
        EXPECT_TRUE(eventually([&] { return (live = x->geometry(panel->id)).height() > idle.height(); }, 5s))
            << "the live card did not grow the popup";
        EXPECT_EQ(live.bottom(), edge) << "the edge by the icon moved as the popup grew";
        EXPECT_GE(live.top(), 0);
        // The figures change while the test runs; the popup's height does not.
        std::this_thread::sleep_for(300ms);
        const int running = x->geometry(panel->id).height();
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(120ms);
            const QRect now = x->geometry(panel->id);
            if (now.height() < running && readFile(logFile()).find("download") != std::string::npos) break;  // ended
            EXPECT_EQ(now.height(), running) << "sample " << i;
        }
        EXPECT_EQ(x->geometry(panel->id).bottom(), edge);
        save(x->picture(panel->id), "e2e-tray-popup-growing");
        EXPECT_TRUE(download.finish());
    }
    QRect after;
    EXPECT_TRUE(eventually(
        [&] {
            after = x->geometry(panel->id);
            return after.height() != idle.height() && readFile(logFile()).find("download") != std::string::npos &&
                   x->viewableWindow(probe->pid(), "panel").has_value();
        },
        5s));
    std::this_thread::sleep_for(500ms);
    after = x->geometry(panel->id);
    EXPECT_EQ(after.bottom(), edge) << "the edge by the icon moved as the popup shrank";
    save(x->picture(panel->id), "e2e-tray-popup-after-test");

    x->key(panel->id, '\x1b', false);
    EXPECT_TRUE(eventually([&] { return !x->viewableWindow(probe->pid(), "panel"); }, 5s))
        << "Escape left the popup open";
    ::kill(probe->pid(), SIGTERM);
    EXPECT_EQ(probe->wait(5s), 0);
}

// The assistant with the keyboard alone, under a window manager: no control
// has the keys at first, Tab starts at step 1 and goes on in reading order to
// the login switch (step 3), space turns it on (the autostart entry appears)
// and Return, which the switch leaves alone, finishes.
TEST_F(TrayEndToEnd, AKeyboardOnlyWalkThroughTheAssistant) {
    startWindowManager();
    const std::uint16_t port = freePort();
    auto probe = launch(port);
    ASSERT_TRUE(eventually([&] { return connects(port); }, 10s)) << readFile(logFile());
    auto welcome = waitForWindow(probe->pid(), "welcome");
    ASSERT_TRUE(welcome);
    // How many buttons steps 1 and 2 show depends on this machine's checks.
    ASSERT_TRUE(firstChecksLogged());
    const int controlsBefore = controlsBeforeTheSwitch();
    const auto entry = folder.path() / "config" / "autostart";
    // The first Tab reaches the first of those controls; the switch comes next after them.
    for (int i = 0; i <= controlsBefore; ++i) x->key(welcome->id, '\t', false);
    std::this_thread::sleep_for(300ms);
    save(x->picture(welcome->id), "e2e-welcome-keyboard-on-the-switch");
    x->key(welcome->id, ' ', false);
    EXPECT_TRUE(eventually(
        [&] {
            std::error_code error;
            return std::filesystem::exists(entry, error) && !std::filesystem::is_empty(entry, error);
        },
        5s))
        << "space on the fifth control did not turn opening at login on";
    // Started on a port of its own, it listens there again after login.
    std::string desktopEntry;
    std::error_code listing;
    for (const auto& file : std::filesystem::directory_iterator(entry, listing)) desktopEntry += readFile(file.path());
    EXPECT_NE(desktopEntry.find("--port " + std::to_string(port)), std::string::npos) << desktopEntry;
    EXPECT_TRUE(eventually(
        [&] { return readFile(logFile()).find("Abrir ao iniciar sessão: ligado") != std::string::npos; }, 3s));
    x->key(welcome->id, '\r', false);
    EXPECT_TRUE(eventually([&] { return !x->viewableWindow(probe->pid(), "welcome"); }, 5s)) << "Return did not finish";
    EXPECT_TRUE(eventually([&] { return storedDefaults().find("probe.welcomeCompleted") != std::string::npos; }, 3s));
    ::kill(probe->pid(), SIGTERM);
    EXPECT_EQ(probe->wait(5s), 0);
}

// Where the desktop has a tray, the panel waits for the icon: no panel window
// at start, and a click on the icon opens it as a frameless popup.
TEST_F(TrayEndToEnd, WithATrayTheIconOpensThePanelAsAPopup) {
    ASSERT_TRUE(x->pretendTrayHost());
    const std::uint16_t port = freePort();
    auto probe = launch(port);
    ASSERT_TRUE(eventually([&] { return connects(port); }, 10s)) << readFile(logFile());
    ASSERT_TRUE(waitForWindow(probe->pid(), "welcome"));
    std::optional<XSession::Window> icon;
    eventually(
        [&] {
            for (const auto& w : x->windowsOf(probe->pid()))
                if (w.role.isEmpty() && w.width <= 64 && w.height <= 64 && w.width > 1) icon = w;  // the 22-point icon
            return icon.has_value();
        },
        5s);
    EXPECT_FALSE(x->viewableWindow(probe->pid(), "panel")) << "the panel opened by itself";
    if (!icon) GTEST_SKIP() << "Qt made no tray icon window for the stand-in tray host";
    x->click(icon->id);
    auto panel = waitForWindow(probe->pid(), "panel", 5s);
    ASSERT_TRUE(panel) << "a click on the icon opened no panel";
    EXPECT_TRUE(x->overrideRedirect(panel->id)) << "the panel is not a popup";
    std::this_thread::sleep_for(300ms);
    save(x->picture(panel->id), "e2e-tray-popup-panel");
    ::kill(probe->pid(), SIGTERM);
    EXPECT_EQ(probe->wait(5s), 0);
    EXPECT_NE(readFile(logFile()).find("Kestrava Probe encerrado"), std::string::npos);
}

// A listening socket on a loopback port, so that the probe finds it taken.
class PortHolder {
public:
    explicit PortHolder(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = IPv4Address::any.socketAddress(port);
        held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
    }
    ~PortHolder() { ::close(fd_); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// Small and common screens, with and without a tray host, one probe session
// each, walked as a user would in turn: the port held by another program (the
// server notice, the assistant still fits with its button row, the title says
// it is not serving), Return on the notice's "Tentar de novo" (it serves, the
// assistant stays), the login switch by Tab and space (the entry keeps the
// port), an opener that exits 2 (the notice and a log line), space on
// "Pronto", the panel beside the assistant or the popup with its border, the
// panel's first control is not the login switch, and a TCP test whose height
// stays put and does not dip before its record row arrives.
struct ScreenCase {
    const char* size;
    bool tray;
    friend void PrintTo(const ScreenCase& c, std::ostream* out) {
        *out << c.size << (c.tray ? " with a tray host" : " without a tray host");
    }
};

class OnScreens : public TrayEndToEnd, public ::testing::WithParamInterface<ScreenCase> {
protected:
    std::string screenSize() const override { return GetParam().size; }

    bool logged(const std::string& text, std::chrono::milliseconds limit = 5s) {
        return eventually([&] { return readFile(logFile()).find(text) != std::string::npos; }, limit);
    }

    // The design system's own checks of the small gauge, the notice's height,
    // the prominent button's focus ring and the badges' line, run again on
    // this X screen (xcb, the display's own fonts and resolution) instead of
    // offscreen; their pictures go to screenshots/OnScreen-<name>/.
    void widgetChecksOnThisScreen(const QString& name) {
        struct Checks {
            const char* binary;
            const char* filter;
        };
        const char* root = std::getenv("KESTRAVA_SCREENSHOTS");
        const std::string pictures =
            std::string(root ? root : KESTRAVA_SCREENSHOTS_DIR) + "/OnScreen-" + name.toStdString();
        for (const Checks& checks :
             {Checks{KESTRAVA_DESIGN_SYSTEM_TESTS,
                     "SpeedGaugeWidget.EmptyFullAndSmallDials:InlineNotice.TakesTheHeightOfItsTexts"},
              Checks{KESTRAVA_PROBE_VIEWS_TESTS, "CheckBadge.*:ButtonStyle.*"}}) {
            ASSERT_EQ(::access(checks.binary, X_OK), 0) << checks.binary << " is not built";
            std::vector<std::string> env = environment();
            env.emplace_back("QT_QPA_PLATFORM=xcb");
            env.push_back("KESTRAVA_SCREENSHOTS=" + pictures);
            const auto output = folder.path() / "widget-checks.txt";
            posix_spawn_file_actions_t actions;
            ::posix_spawn_file_actions_init(&actions);
            ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
            std::optional<int> code;
            {
                Child run(checks.binary, {std::string("--gtest_filter=") + checks.filter}, env, &actions);
                code = run.wait(120s);
            }
            ::posix_spawn_file_actions_destroy(&actions);
            EXPECT_EQ(code, 0) << checks.binary << " on " << display->name << ":\n" << readFile(output);
            const std::string report = readFile(output);
            EXPECT_EQ(report.find("[  SKIPPED ]"), std::string::npos) << report;
            EXPECT_NE(report.find("[  PASSED  ]"), std::string::npos) << report;
        }
    }

    std::string autostartEntry() const {
        std::string text;
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator(folder.path() / "config" / "autostart", error))
            text += readFile(file.path());
        return text;
    }
};

TEST_P(OnScreens, EveryPointOfTheProbeAppOnThisScreen) {
    const ScreenCase screen = GetParam();
    const int width = std::stoi(screen.size);
    const int height = std::stoi(std::string(screen.size).substr(std::string(screen.size).find('x') + 1));
    failingOpeners();
    startWindowManager();
    if (screen.tray) ASSERT_TRUE(x->pretendTrayHost());
    const std::uint16_t port = freePort();
    auto holder = std::make_unique<PortHolder>(port);
    ASSERT_TRUE(holder->held());
    auto probe = launch(port);
    auto welcome = waitForWindow(probe->pid(), "welcome");
    ASSERT_TRUE(welcome) << readFile(logFile());
    EXPECT_TRUE(logged("em uso: o Probe não pôde abrir"));
    ASSERT_TRUE(firstChecksLogged());
    // Settled: the window manager framed it, the port's owner was looked up
    // and the assistant measured again.
    std::this_thread::sleep_for(1500ms);

    // The assistant with the server notice fits, its button row on screen.
    auto onScreen = [&](const QRect& at, const char* what) {
        EXPECT_FALSE(at.isEmpty()) << what;
        EXPECT_GE(at.top(), 0) << what;
        EXPECT_GE(at.left(), 0) << what;
        EXPECT_LE(at.bottom(), height - 1)
            << what << ": the button row is below the screen (" << at.height() << " px tall)";
        EXPECT_LE(at.right(), width - 1) << what;
    };
    const QRect failedAt = x->geometry(welcome->id);
    onScreen(failedAt, "with the server notice");
    const QString name = QString::fromLatin1(screen.size).section('x', 0, 1) + (screen.tray ? "-tray" : "");
    save(x->picture(welcome->id), "e2e-welcome-" + name);
    std::optional<XSession::Window> panel;
    if (!screen.tray) {
        panel = waitForWindow(probe->pid(), "panel");
        ASSERT_TRUE(panel);
        // While another program has the port, nothing is offered to test against.
        EXPECT_EQ(x->title(panel->id), QStringLiteral("Kestrava Probe: A porta %1 já está em uso").arg(port));
        EXPECT_FALSE(x->geometry(panel->id).intersects(failedAt)) << "the panel opened under the assistant";
    }

    // The notice's "Tentar de novo" is the first control: Return works it and
    // the assistant stays.
    holder.reset();
    x->key(welcome->id, '\t', false);
    x->key(welcome->id, '\r', false);
    EXPECT_TRUE(eventually([&] { return connects(port); }, 10s)) << "Return did not retry the server";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(x->viewableWindow(probe->pid(), "welcome")) << "Return on a button closed the assistant";
    EXPECT_EQ(storedDefaults().find("probe.welcomeCompleted"), std::string::npos);
    if (panel)
        EXPECT_TRUE(eventually(
            [&] {
                const QString title = x->title(panel->id);
                return title == QStringLiteral("Kestrava Probe: Pronto para testes") ||
                       title == QStringLiteral("Kestrava Probe: Sem endereço IPv4 na rede");
            },
            5s))
            << x->title(panel->id).toStdString();

    // The notice went with its button: the focus is on its neighbour, the
    // first control of the steps; the login switch comes after them.
    const int before = controlsBeforeTheSwitch();
    for (int i = 1; i <= before; ++i) x->key(welcome->id, '\t', false);
    x->key(welcome->id, ' ', false);
    EXPECT_TRUE(logged("Abrir ao iniciar sessão: ligado")) << "space on the switch did not turn opening at login on\n"
                                                           << readFile(logFile());
    EXPECT_NE(autostartEntry().find("--port " + std::to_string(port)), std::string::npos) << autostartEntry();

    // Back to "Abrir registro" (before "Pronto", the last): the opener exits 2.
    for (int i = 0; i < before; ++i) x->key(welcome->id, '\b', false);
    x->key(welcome->id, '\b', false);
    x->key(welcome->id, '\b', false);
    x->key(welcome->id, '\r', false);
    EXPECT_TRUE(logged("[aviso] Não foi possível abrir o registro", 10s)) << readFile(logFile());
    std::this_thread::sleep_for(700ms);
    const QRect noticeAt = x->geometry(welcome->id);
    onScreen(noticeAt, "with the opener's notice");
    save(x->picture(welcome->id), "e2e-welcome-opener-failed-" + name);
    if (panel) EXPECT_FALSE(x->geometry(panel->id).intersects(noticeAt)) << "the panel is under the assistant";

    // Space on "Pronto", the next control, finishes.
    x->key(welcome->id, '\t', false);
    x->key(welcome->id, ' ', false);
    EXPECT_TRUE(eventually([&] { return !x->viewableWindow(probe->pid(), "welcome"); }, 5s))
        << "space on Pronto did not finish";
    EXPECT_TRUE(eventually([&] { return storedDefaults().find("probe.welcomeCompleted") != std::string::npos; }, 3s));

    if (screen.tray) {
        auto icon = trayIcon(probe->pid());
        if (!icon) GTEST_SKIP() << "Qt made no tray icon window for the stand-in tray host";
        x->click(icon->id);
        panel = waitForWindow(probe->pid(), "panel", 5s);
        ASSERT_TRUE(panel) << "the icon opened no panel";
        EXPECT_TRUE(x->overrideRedirect(panel->id));
        std::this_thread::sleep_for(300ms);
        // A 1 px border in a colour of its own around the popup's face.
        const QImage face = x->picture(panel->id);
        ASSERT_FALSE(face.isNull());
        const int mid = face.width() / 2;
        EXPECT_NE(face.pixel(mid, 0), face.pixel(mid, 4)) << "no border at the top";
        EXPECT_NE(face.pixel(0, face.height() / 2), face.pixel(4, face.height() / 2)) << "no border at the left";
        onScreen(x->geometry(panel->id), "the popup");
    }

    // The panel's first control is not the login switch: space there leaves
    // opening at login as it was.
    x->key(panel->id, '\t', false);
    x->key(panel->id, ' ', false);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(readFile(logFile()).find("Abrir ao iniciar sessão: desligado"), std::string::npos)
        << "the panel's first focus was the login switch";
    EXPECT_NE(autostartEntry().find("--port"), std::string::npos);

    // A TCP download: the panel's height takes the live card once, keeps it
    // while the figures change, and goes to the record row without a dip.
    std::this_thread::sleep_for(500ms);
    const int idle = x->geometry(panel->id).height();
    {
        LoopbackDownload download(port);
        ASSERT_TRUE(download.started());
        std::vector<int> heights;
        const auto end = std::chrono::steady_clock::now() + 4s;
        while (std::chrono::steady_clock::now() < end) {
            if (!x->viewableWindow(probe->pid(), "panel")) break;
            heights.push_back(x->geometry(panel->id).height());
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(download.finish());
        ASSERT_TRUE(logged("download"));
        std::this_thread::sleep_for(500ms);
        const int settled = x->geometry(panel->id).height();
        heights.push_back(settled);
        // A height seen in one sample only is the window between its two
        // configure steps (placed, then sized), not a height the user meets.
        std::vector<int> runs;
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const bool passing =
                i > 0 && i + 1 < heights.size() && heights[i] != heights[i - 1] && heights[i] != heights[i + 1];
            if (!passing && (runs.empty() || runs.back() != heights[i])) runs.push_back(heights[i]);
        }
        std::string seen;
        for (int h : runs) seen += std::to_string(h) + " ";
        // idle, then the live card (while the test prepares, then with its
        // figures: a slow machine shows the first for a while), then the
        // record: no flip back to a height already left, and nothing shorter
        // than the record once the live card came.
        EXPECT_LE(runs.size(), 4u) << seen;
        for (std::size_t i = 0; i < runs.size(); ++i)
            for (std::size_t j = i + 2; j < runs.size(); ++j) EXPECT_NE(runs[i], runs[j]) << seen;
        EXPECT_GE(runs.front(), idle) << seen;
        for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i], settled) << seen;
        save(x->picture(panel->id), "e2e-panel-after-test-" + name);
    }

    // The header's dot: ready while this computer has an address.
    const QColor ready = color(QualityStyle::color(Quality::excellent));
    const QColor attention = color(QualityStyle::color(Quality::fair));
    auto header = [&](unsigned long window) {
        const QImage face = x->picture(window);
        return face.copy(0, 0, face.width(), std::min(face.height(), 64));
    };
    EXPECT_TRUE(contains(header(panel->id), ready)) << "no ready dot in the header";
    ::kill(probe->pid(), SIGTERM);
    EXPECT_EQ(probe->wait(5s), 0);

    widgetChecksOnThisScreen(name);

    // Without an IPv4 address (a network namespace of its own, loopback
    // only): the header shows it as the panel's other problems, not ready.
    const auto unshare = findInPath("unshare");
    if (::geteuid() != 0 || !unshare) {
        RecordProperty("noAddress", "not run: a network namespace needs root and unshare (util-linux)");
        return;
    }
    // The namespace's own firewall drops the probe's port (nft, where the
    // probe looks for it): its real check finds the port blocked and the panel
    // gives the nft command to copy. The rules go with the namespace, which
    // goes with the probe.
    const std::string nft = "/usr/sbin/nft";
    const bool firewalled = ::access(nft.c_str(), X_OK) == 0;
    std::vector<std::string> inNamespace{"-n"};
    if (firewalled) {
        const auto rules = folder.path() / "drop-probe-port.nft";
        std::ofstream(rules) << "table inet kestravatest {\n  chain input {\n    type filter hook input priority 0; "
                                "policy accept;\n    tcp dport "
                             << port << " drop\n    udp dport " << port << " drop\n  }\n}\n";
        inNamespace.insert(inNamespace.end(), {"/bin/sh", "-c", "\"$0\" -f \"$1\" && exec \"$2\" --port \"$3\"", nft,
                                               rules.string(), KESTRAVA_PROBE_BINARY, std::to_string(port)});
    } else {
        RecordProperty("firewall", "not run: no nft at /usr/sbin/nft");
        inNamespace.insert(inNamespace.end(), {KESTRAVA_PROBE_BINARY, "--port", std::to_string(port)});
    }
    Child offline(*unshare, inNamespace, environment());
    ASSERT_GT(offline.pid(), 0);
    std::optional<XSession::Window> lone;
    if (screen.tray) {
        auto icon = trayIcon(offline.pid());
        ASSERT_TRUE(icon) << "no tray icon without an address";
        x->click(icon->id);
        lone = waitForWindow(offline.pid(), "panel", 5s);
    } else {
        lone = waitForWindow(offline.pid(), "panel");
    }
    ASSERT_TRUE(lone) << readFile(logFile());
    EXPECT_FALSE(x->viewableWindow(offline.pid(), "welcome")) << "the assistant came back though it was done";
    if (!screen.tray)
        EXPECT_TRUE(eventually(
            [&] { return x->title(lone->id) == QStringLiteral("Kestrava Probe: Sem endereço IPv4 na rede"); }, 5s))
            << x->title(lone->id).toStdString();
    EXPECT_TRUE(eventually([&] { return contains(header(lone->id), attention); }, 5s))
        << "the header does not show the missing address";
    EXPECT_FALSE(contains(header(lone->id), ready)) << "a ready dot without an address";
    save(x->picture(lone->id), "e2e-panel-no-address-" + name);

    if (firewalled) {
        ASSERT_TRUE(logged("Firewall: O Firewall está bloqueando o Kestrava Probe", 10s)) << readFile(logFile());
        if (screen.tray) {
            // Opened again now that its rows are in.
            x->key(lone->id, '\x1b', false);
            ASSERT_TRUE(eventually([&] { return !x->viewableWindow(offline.pid(), "panel"); }, 5s));
            auto icon = trayIcon(offline.pid());
            ASSERT_TRUE(icon);
            x->click(icon->id);
            lone = waitForWindow(offline.pid(), "panel", 5s);
            ASSERT_TRUE(lone);
        }
        std::this_thread::sleep_for(700ms);
        // By keyboard to the command's copy button, past one button per row
        // above the firewall's (the Local Network's when it is not connected,
        // the missing address). The panel starts on the first control it had
        // when it showed: that row's button, or the login switch when the
        // rows came later; the login switch goes on to the footer's four
        // buttons and round. One Tab tells which: from a row, the foot of the
        // window stays as it was.
        const std::string log = readFile(logFile());
        const auto localNetwork = log.rfind("Rede Local: ");
        auto says = [&](const std::string& title) {
            return localNetwork != std::string::npos && log.compare(localNetwork + 12, title.size(), title) == 0;
        };
        const bool localNetworkRow =
            says("Rede local bloqueada para o Kestrava Probe") || says("Rede local sem confirmação");
        const int rowsAbove = localNetworkRow ? 2 : 1;
        auto foot = [&] {
            const QImage face = x->picture(lone->id);
            return face.copy(0, face.height() - 100, face.width(), 100);
        };
        const QImage footBefore = foot();
        x->key(lone->id, '\t', false);
        std::this_thread::sleep_for(300ms);
        const bool fromARow = foot() == footBefore;
        const int more = fromARow ? rowsAbove - 1 : 4 + rowsAbove;
        for (int i = 0; i < more; ++i) x->key(lone->id, '\t', false);
        x->key(lone->id, ' ', false);
        const QString command =
            QStringLiteral("sudo nft insert rule inet filter input meta l4proto { tcp, udp } th dport %1 accept")
                .arg(port);
        EXPECT_TRUE(eventually([&] { return x->clipboardText() == command; }, 5s))
            << "the clipboard holds \"" << x->clipboardText().toStdString() << "\""
            << (fromARow ? " (the walk started on a row)" : " (the walk started on the login switch)");
        save(x->picture(lone->id), "e2e-panel-firewall-" + name);
    }
    ::kill(offline.pid(), SIGTERM);
    EXPECT_EQ(offline.wait(5s), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, OnScreens,
                         ::testing::Values(ScreenCase{"1366x768x24", false}, ScreenCase{"1366x768x24", true},
                                           ScreenCase{"1440x900x24", false}, ScreenCase{"1440x900x24", true}),
                         [](const auto& info) {
                             return std::string(info.param.size).substr(0, std::string(info.param.size).rfind('x')) +
                                    (info.param.tray ? "WithTray" : "WithoutTray");
                         });

// Return works the focused button, not "Pronto"; an opener that starts but
// fails (as gio does with no application for the type) shows the notice and
// leaves a line in the log.
TEST_F(TrayEndToEnd, ReturnOnAFocusedButtonAndAnOpenerThatFails) {
    failingOpeners();
    startWindowManager();
    const std::uint16_t port = freePort();
    auto probe = launch(port);
    ASSERT_TRUE(eventually([&] { return connects(port); }, 10s)) << readFile(logFile());
    auto welcome = waitForWindow(probe->pid(), "welcome");
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(firstChecksLogged());

    // The first control in reading order is a check of step 1 or 2: Return
    // runs it and the assistant stays.
    x->key(welcome->id, '\t', false);
    x->key(welcome->id, '\r', false);
    EXPECT_TRUE(eventually(
        [&] {
            const std::string log = readFile(logFile());
            return log.find("Rede Local verificada: ") != std::string::npos ||
                   log.find("Firewall verificado: ") != std::string::npos;
        },
        5s))
        << readFile(logFile());
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(x->viewableWindow(probe->pid(), "welcome")) << "Return on a button closed the assistant";
    EXPECT_EQ(storedDefaults().find("probe.welcomeCompleted"), std::string::npos);

    // Back past "Pronto" to "Abrir registro": the opener exits 2.
    x->key(welcome->id, '\b', false);
    x->key(welcome->id, '\b', false);
    x->key(welcome->id, '\r', false);
    EXPECT_TRUE(eventually(
        [&] { return readFile(logFile()).find("[aviso] Não foi possível abrir o registro") != std::string::npos; },
        10s))
        << readFile(logFile());
    std::this_thread::sleep_for(400ms);
    save(x->picture(welcome->id), "e2e-welcome-opener-failed");
    EXPECT_TRUE(x->viewableWindow(probe->pid(), "welcome"));
    ::kill(probe->pid(), SIGTERM);
    EXPECT_EQ(probe->wait(5s), 0);
}

}  // namespace
}  // namespace kestrava::testing
