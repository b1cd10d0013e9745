#pragma once
// moc reads only the class; the C++20 headers below are beyond its parser.
#ifndef Q_MOC_RUN
#include "LanCore/Interfaces/LocalNetworkAccess.hpp"
#include "LanCore/Interfaces/NetInterface.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "LanCore/Interfaces/PathWatcher.hpp"
#include "ProbeMenuBar/Model/ProbeAppIssue.hpp"
#include "ProbeMenuBar/Model/ProbeAppServerState.hpp"
#include "ProbeMenuBar/Permissions/FirewallStatus.hpp"
#include "ProbeMenuBar/Permissions/LocalNetworkState.hpp"
#include "ProbeMenuBar/Permissions/LoginItemService.hpp"
#include "ProbeMenuBar/Permissions/LoginItemState.hpp"
#include "ProbeMenuBar/Permissions/PortOwner.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Status/ProbeServerStatus.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#endif

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace kestrava {

class BackgroundJobs;
class InstanceChannel;
class MainExecutor;
class RecentTestsStore;
class SingleInstanceLock;
class StatusSubscription;
class UserDefaults;

// The one model of the tray application, on the main thread. It owns and
// starts the probe server, follows its status, keeps the host description,
// runs the system checks (Local Network, firewall, login item, installation
// folder) on their schedules, keeps the last tests in the user defaults and
// turns all of it into what the panel and the first-run assistant show.
//
// Observing: every stored property has its own change signal, emitted only
// when the new value differs from the old one; changed() follows every one
// of them, so a view that shows derived figures (issues, headline, symbol,
// addresses) can listen to that alone. All calls on the main thread.
class ProbeAppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString headline READ headlineText NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbolText NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY statusChanged)
    Q_PROPERTY(bool hasProblem READ hasProblem NOTIFY changed)
    Q_PROPERTY(bool needsWelcome READ needsWelcome NOTIFY needsWelcomeChanged)
    Q_PROPERTY(bool isCheckingLocalNetwork READ isCheckingLocalNetwork NOTIFY isCheckingLocalNetworkChanged)
    Q_PROPERTY(bool isCheckingFirewall READ isCheckingFirewall NOTIFY isCheckingFirewallChanged)
    Q_PROPERTY(int port READ portNumber NOTIFY changed)

public:
    using ServerState = ProbeAppServerState;
    using Issue = ProbeAppIssue;
    using SteadyTime = std::chrono::steady_clock::time_point;
    using Date = std::chrono::system_clock::time_point;
    using Job = std::function<void()>;

    // Something the user asked to open that nothing on this desktop opens,
    // with where or how to reach it instead.
    struct OpenFailure {
        std::string title;
        std::string message;
        // Terminal commands that do it instead.
        std::vector<std::string> commands;
        friend bool operator==(const OpenFailure&, const OpenFailure&) = default;
    };

    // Re-check pauses after start-up.
    static constexpr std::array<std::chrono::seconds, 5> localNetworkPauses{
        std::chrono::seconds{3}, std::chrono::seconds{8}, std::chrono::seconds{20}, std::chrono::seconds{45},
        std::chrono::seconds{90}};
    static constexpr std::array<std::chrono::seconds, 3> firewallPauses{
        std::chrono::seconds{5}, std::chrono::seconds{20}, std::chrono::seconds{60}};
    static constexpr std::chrono::milliseconds localNetworkTimeout{1500};
    static constexpr const char* welcomeCompletedKey = "probe.welcomeCompleted";
    static constexpr const char* aboutCredits =
        "Servidor de testes de rede (KVTP/1) para o app Kestrava: velocidade TCP, latência, jitter e perda UDP.";

    // Everything the model reaches outside itself, so that tests can run it
    // on a hand-driven clock with stand-ins. system() is the real machine.
    struct Environment {
        // The main thread: posted jobs and timed jobs (the re-check schedules).
        MainExecutor* executor = nullptr;
        // The clocks of the throttles (monotonic) and of the refusal age (wall).
        std::function<SteadyTime()> monotonicNow;
        std::function<Date()> wallNow;
        // Blocking work off the main thread; empty: threads of the model's own.
        std::function<void(Job)> runInBackground;

        std::function<std::vector<NetInterface>()> inventory;
        std::function<LocalNetworkAccess::Status(const NetworkContext&, std::chrono::milliseconds)> localNetworkCheck;
        std::function<void(IPv4Address, std::uint32_t)> triggerPrompt;
        std::function<FirewallStatus(const std::vector<std::string>& paths, std::uint16_t port)> firewallCheck;
        std::function<std::optional<PortOwner::Owner>(std::uint16_t port)> portOwnerLookup;
        // The probe's host description; empty: the server's.
        std::function<ProbeHostInfo()> hostInfo;
        std::shared_ptr<LoginItemService> loginItem;
        // News of network changes; null: none.
        std::function<std::unique_ptr<PathWatcher>()> pathWatcher;
        // Opens a settings page (SystemSettings URL), a file or a folder;
        // false when the desktop has nothing that opens it, or its opener
        // failed. Blocking; run off the main thread.
        std::function<bool(const std::string&)> openURL;
        // Quits the application (after quit() or the already-running alert).
        std::function<void()> terminate;

        // The running program; decides the installation folder and the paths
        // the firewall is asked about.
        std::string executable;
        // The application's version; empty: productVersion().
        std::string version;
        std::string systemVersion;
        // The single-instance lock file; absent: no check. The running copy
        // listens beside it for a second copy's request to come forward.
        std::optional<std::filesystem::path> instanceLock;

        // The machine's own, on that executor.
        static Environment system(MainExecutor& executor);
    };

    ProbeAppModel(UserDefaults& defaults, std::optional<ProbeServer::Configuration> configuration,
                  std::shared_ptr<ProbeLogger> logger, Environment environment, QObject* parent = nullptr);
    ~ProbeAppModel() override;

    // The application's default server configuration (port 47474, all
    // interfaces, 60 s idle, 4 MiB UDP buffers, 6 s load keep-alive,
    // automatic reactors and load limit).
    static ProbeServer::Configuration defaultConfiguration();

    // Once; later calls do nothing.
    void start();

    // ---- Stored, observed ----
    const ServerState& serverState() const noexcept { return serverState_; }
    const ProbeServerStatus& status() const noexcept { return status_; }
    const std::optional<ProbeHostInfo>& host() const noexcept { return host_; }
    const LocalNetworkState& localNetwork() const noexcept { return localNetwork_; }
    bool isCheckingLocalNetwork() const noexcept { return isCheckingLocalNetwork_; }
    const std::optional<FirewallStatus>& firewall() const noexcept { return firewall_; }
    bool isCheckingFirewall() const noexcept { return isCheckingFirewall_; }
    // When the last firewall check ended (wall clock).
    const std::optional<Date>& lastFirewallCheckAt() const noexcept { return lastFirewallCheckAt_; }
    LoginItemState loginItem() const noexcept { return loginItem_; }
    const std::optional<std::string>& loginItemError() const noexcept { return loginItemError_; }
    bool needsWelcome() const noexcept { return needsWelcome_; }
    // The last thing that could not be opened; none once something opened
    // or the user put the notice away.
    const std::optional<OpenFailure>& openFailure() const noexcept { return openFailure_; }

    // ---- Constant ----
    bool isInApplications() const noexcept { return isInApplications_; }
    const std::string& version() const noexcept { return version_; }
    const std::optional<std::filesystem::path>& logURL() const noexcept { return logURL_; }
    ProbeServer& server() noexcept { return *server_; }
    const std::shared_ptr<ProbeLogger>& logger() const noexcept { return logger_; }

    // ---- Derived ----
    std::uint16_t port() const;
    // The host's interfaces for the menu: no loopback, no VPN; primary
    // first, then those up, then by name in natural order.
    std::vector<ProbeHostInfo::Interface> addresses() const;
    std::vector<Issue> issues() const;
    bool hasProblem() const;
    std::string headline() const;
    std::string statusSymbol() const;
    bool isBusy() const noexcept { return status_.live.has_value() || status_.load.has_value(); }
    // The host is known and none of its interfaces that are up has an IPv4
    // address other computers can reach.
    bool lacksAddress() const;

    // Off when the panel should not refresh anything as it opens (tests, previews).
    bool refreshesOnOpen = true;

    // ---- System checks ----
    // The panel or the first-run window came on screen.
    void menuOpened();
    // One Local Network check; done runs on the main thread when it ends.
    void checkLocalNetwork(bool prompt, Job done = {});
    void recomputeLocalNetwork();
    void scheduleLocalNetworkRechecks();
    // Checks with the prompt, opens the privacy settings when refused, and
    // starts the re-check schedule again.
    void requestLocalNetwork();
    void checkFirewall(Job done = {});
    void verifyFirewall();
    void refreshHost(bool force);

    // ---- Commands ----
    void retryServer();
    void perform(Issue::Action action);
    void refreshLoginItem();
    void setLoginItem(bool on);
    void openPrivacySettings();
    void openNetworkSettings();
    // A Local Network check the user asked for: its result goes to the log.
    void verifyLocalNetwork();
    void openFirewallSettings();
    void openLoginItemsSettings();
    void completeWelcome();
    void stopLoad();
    void openLog();
    // Emits aboutRequested with the credits.
    void showAbout();
    void quit();
    void dismissOpenFailure();

    // ---- For the Q_PROPERTYs ----
    QString headlineText() const { return QString::fromStdString(headline()); }
    QString statusSymbolText() const { return QString::fromStdString(statusSymbol()); }
    int portNumber() const { return port(); }

signals:
    void serverStateChanged();
    void statusChanged();
    void hostChanged();
    void localNetworkChanged();
    void isCheckingLocalNetworkChanged();
    void firewallChanged();
    void isCheckingFirewallChanged();
    void loginItemChanged();
    void loginItemErrorChanged();
    void needsWelcomeChanged();
    void openFailureChanged();
    // After any of the above.
    void changed();
    // Another copy already runs and could not be asked to come forward:
    // show this alert (one "OK" button); the application terminates right after.
    void alreadyRunning(const QString& message, const QString& informativeText);
    // A second copy was started: bring the panel (and the assistant while it
    // is still due) to the front.
    void showRequested();
    // Show the about panel with these credits.
    void aboutRequested(const QString& credits);

private:
    struct Alive {};
    // Hands a job to the main thread, where it runs only while the model
    // lives. Made on the main thread; callable from any thread.
    struct MainPoster {
        MainExecutor* executor;
        std::weak_ptr<Alive> alive;
        void operator()(Job job) const;
    };
    MainPoster mainPoster() const;
    void post(Job job);
    void postAfter(std::chrono::milliseconds delay, Job job);
    void background(Job work);
    SteadyTime monotonicNow() const;
    Date wallNow() const;

    void startServer();
    void listenForOtherCopies();
    void followStatus(const ProbeServerStatus& received);
    void watchNetwork();
    void networkChanged();
    void firewallRecheck(std::size_t index);
    void localNetworkRecheck(std::uint64_t generation, std::size_t index);
    void finishLocalNetworkCheck(std::optional<NetworkContext> context, bool prompt, Job done);
    static std::optional<NetworkContext> chooseNetwork(const std::vector<NetInterface>& interfaces);

    void setServerState(ServerState value);
    void setStatus(const ProbeServerStatus& value);
    void setHost(std::optional<ProbeHostInfo> value);
    void setLocalNetwork(LocalNetworkState value);
    void setCheckingLocalNetwork(bool value);
    void setFirewall(std::optional<FirewallStatus> value);
    void setCheckingFirewall(bool value);
    void setLoginItemState(LoginItemState value);
    void setLoginItemError(std::optional<std::string> value);
    void setOpenFailure(std::optional<OpenFailure> value);
    // Opens the target; when nothing can, logs it and keeps the failure to show.
    void open(const std::string& target, OpenFailure otherwise);

    Environment env_;
    UserDefaults& defaults_;
    std::shared_ptr<ProbeLogger> logger_;
    std::string version_;
    std::optional<std::filesystem::path> logURL_;
    bool isInApplications_ = false;
    std::string notInstalledMessage_;
    std::unique_ptr<ProbeServer> server_;
    std::unique_ptr<RecentTestsStore> recentStore_;

    ServerState serverState_;
    ProbeServerStatus status_;
    std::optional<ProbeHostInfo> host_;
    LocalNetworkState localNetwork_;
    bool isCheckingLocalNetwork_ = false;
    std::optional<FirewallStatus> firewall_;
    bool isCheckingFirewall_ = false;
    LoginItemState loginItem_ = LoginItemState::disabled;
    std::optional<std::string> loginItemError_;
    bool needsWelcome_ = true;
    std::optional<OpenFailure> openFailure_;

    bool started_ = false;
    std::optional<LocalNetworkAccess::Status> systemLocalNetwork_;
    bool prompted_ = false;
    std::optional<SteadyTime> lastHostRefresh_;
    std::optional<SteadyTime> lastFirewallCheck_;
    std::optional<Date> lastFirewallCheckAt_;
    std::optional<SteadyTime> lastLocalNetworkCheck_;
    std::uint64_t recheckGeneration_ = 0;

    std::unique_ptr<SingleInstanceLock> instanceLock_;
    std::unique_ptr<InstanceChannel> instanceChannel_;
    QSocketNotifier* instanceNotifier_ = nullptr;
    std::unique_ptr<StatusSubscription> statusTask_;
    std::unique_ptr<PathWatcher> pathMonitor_;
    // Declared after the server: destroyed (and joined) before it.
    std::unique_ptr<BackgroundJobs> jobs_;
    std::shared_ptr<Alive> alive_;
};

}  // namespace kestrava
