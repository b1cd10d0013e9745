#include "ProbeMenuBar/Model/ProbeAppModel.hpp"

#include "Base/ProductVersion.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "LanCore/Interfaces/SystemSettings.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/Desktop/DesktopOpener.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "Platform/Threads/BackgroundJobs.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeMenuBar/Model/ProbeTexts.hpp"
#include "ProbeMenuBar/Permissions/AutostartEntry.hpp"
#include "ProbeMenuBar/Permissions/FirewallChecker.hpp"
#include "ProbeMenuBar/Permissions/InstallLocation.hpp"
#include "ProbeMenuBar/Permissions/InstanceChannel.hpp"
#include "ProbeMenuBar/Permissions/LoginItem.hpp"
#include "ProbeMenuBar/Permissions/SingleInstanceLock.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ProbeServer/Status/RecentTestsStore.hpp"
#include "ProbeServer/Status/StatusSubscription.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <sys/utsname.h>

namespace kestrava {

namespace {

using namespace std::chrono_literals;

bool openWithDesktop(const std::string& target) {
    // A settings page: the first of its programs the desktop has.
    const auto commands = SystemSettings::commands(target);
    for (const auto& command : commands)
        if (ProcessRunner::spawnDetached(command)) return true;
    if (!commands.empty()) return false;
    // A file or a folder: the desktop's opener, whose exit status tells
    // whether anything opened it (gio exits 2 when no program takes the type).
    for (const std::vector<std::string>& opener :
         {std::vector<std::string>{"xdg-open", target}, std::vector<std::string>{"gio", "open", target}})
        if (DesktopOpener::run(opener).outcome == DesktopOpener::Outcome::opened) return true;
    return false;
}

// A path as one shell word, for a command the user copies.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string systemVersionText() {
    utsname name{};
    if (::uname(&name) != 0) return "Linux";
    return std::string(name.sysname) + " " + name.release;
}

const char* localNetworkWord(LocalNetworkAccess::Status status) {
    switch (status) {
    case LocalNetworkAccess::Status::granted: return "permitida";
    case LocalNetworkAccess::Status::denied: return "negada";
    case LocalNetworkAccess::Status::unknown: break;
    }
    return "sem confirmação";
}

// The host that makes the system ask for the permission: the subnet's last
// host, or the one below it when that one is this machine or the router.
// Nothing for a /30 or narrower subnet.
std::optional<IPv4Address> promptTarget(const NetworkContext& context) {
    if (!context.subnet) return std::nullopt;
    const std::uint32_t mask = context.subnet->netmask.raw;
    if (std::popcount(mask) >= 31 || mask >= 0xFFFF'FFFCu) return std::nullopt;
    const std::uint32_t broadcast = context.subnet->address.raw | ~mask;
    std::uint32_t target = broadcast - 1;
    if (target == context.subnet->address.raw || (context.gateway && target == context.gateway->raw))
        target = broadcast - 2;
    return IPv4Address(target);
}

}  // namespace

ProbeAppModel::Environment ProbeAppModel::Environment::system(MainExecutor& executor) {
    Environment env;
    env.executor = &executor;
    env.pathWatcher = [] { return PathWatcher::system(); };
    env.terminate = [] {
        if (QCoreApplication::instance()) QCoreApplication::exit(0);
    };
    env.executable = FirewallChecker::currentExecutable();
    if (QCoreApplication::instance()) env.version = QCoreApplication::applicationVersion().toStdString();
    env.systemVersion = systemVersionText();
    env.instanceLock = SingleInstanceLock::defaultPath();
    return env;
}

ProbeServer::Configuration ProbeAppModel::defaultConfiguration() {
    ProbeServer::Configuration configuration;
    configuration.services = standardServices();
    configuration.port = KVTPServer::defaultPort;
    configuration.bindAddress = IPv4Address::any;
    configuration.idleTimeout = 60;
    configuration.udpBufferBytes = 4 * 1024 * 1024;
    configuration.loadMaxConnections.reset();
    configuration.loadKeepaliveTimeout = 6;
    configuration.loadTimeLimit.reset();
    configuration.reactorThreads.reset();
    return configuration;
}

ProbeAppModel::ProbeAppModel(UserDefaults& defaults, std::optional<ProbeServer::Configuration> configuration,
                             std::shared_ptr<ProbeLogger> logger, Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)), defaults_(defaults), logger_(std::move(logger)) {
    if (!env_.executor) throw std::invalid_argument("ProbeAppModel needs a main-thread executor");
    if (!env_.monotonicNow) env_.monotonicNow = [] { return std::chrono::steady_clock::now(); };
    if (!env_.wallNow) env_.wallNow = [] { return std::chrono::system_clock::now(); };
    if (!env_.inventory) env_.inventory = [] { return InterfaceInventory::snapshot(); };
    if (!env_.localNetworkCheck)
        env_.localNetworkCheck = [](const NetworkContext& c, std::chrono::milliseconds t) {
            return LocalNetworkAccess::check(c, t);
        };
    if (!env_.triggerPrompt)
        env_.triggerPrompt = [](IPv4Address target, std::uint32_t index) {
            LocalNetworkAccess::triggerPrompt(target, index);
        };
    if (!env_.firewallCheck)
        env_.firewallCheck = [](const std::vector<std::string>& paths, std::uint16_t port) {
            return FirewallChecker::check(paths, port);
        };
    if (!env_.portOwnerLookup) env_.portOwnerLookup = [](std::uint16_t port) { return PortOwner::lookup(port); };
    if (!env_.openURL) env_.openURL = openWithDesktop;
    if (env_.systemVersion.empty()) env_.systemVersion = systemVersionText();

    version_ = env_.version.empty() ? std::string(productVersion()) : env_.version;
    logURL_ = logger_ ? logger_->fileURL() : std::nullopt;

    ProbeServer::Configuration config = configuration ? std::move(*configuration) : defaultConfiguration();
    if (!env_.loginItem) {
        // Opened at login, the probe listens on the port it was started with.
        std::vector<std::string> arguments;
        if (config.port != KVTPServer::defaultPort) arguments = {"--port", std::to_string(config.port)};
        env_.loginItem = std::make_shared<AutostartEntry>(AutostartEntry::forCurrentApplication(std::move(arguments)));
    }
    config.version = version_;
    if (!config.peerOrigin) config.peerOrigin = std::make_shared<NativePeerOrigin>();
    server_ = std::make_unique<ProbeServer>(std::move(config), logger_);

    isInApplications_ = !env_.executable.empty() && InstallLocation::isInApplications(env_.executable);
    if (!isInApplications_) notInstalledMessage_ = InstallLocation::notInstalledMessage(env_.executable);
    needsWelcome_ = defaults_.boolean(welcomeCompletedKey) != true;
    localNetwork_ = LocalNetworkState{LocalNetworkState::Value::unknown, isInApplications_};

    recentStore_ = std::make_unique<RecentTestsStore>(defaults_);
    if (auto restored = recentStore_->restore()) {
        server_->restoreRecentTests(*restored);
        status_ = server_->status();
    }
    jobs_ = std::make_unique<BackgroundJobs>("Kestrava.probe.app.checks");
    alive_ = std::make_shared<Alive>();
}

ProbeAppModel::~ProbeAppModel() {
    // Nothing posted from here on reaches this object.
    alive_.reset();
    delete instanceNotifier_;
    instanceNotifier_ = nullptr;
    instanceChannel_.reset();
    if (statusTask_) statusTask_->cancel();
    if (pathMonitor_) pathMonitor_->stop();
    jobs_.reset();
    if (server_) server_->stop();
}

// ---- Plumbing ----

void ProbeAppModel::post(Job job) {
    std::weak_ptr<Alive> alive = alive_;
    env_.executor->post([alive, job = std::move(job)] {
        if (alive.lock()) job();
    });
}

ProbeAppModel::MainPoster ProbeAppModel::mainPoster() const { return MainPoster{env_.executor, alive_}; }

void ProbeAppModel::MainPoster::operator()(Job job) const {
    executor->post([alive = alive, job = std::move(job)] {
        if (alive.lock()) job();
    });
}

void ProbeAppModel::postAfter(std::chrono::milliseconds delay, Job job) {
    std::weak_ptr<Alive> alive = alive_;
    env_.executor->postAfter(delay, [alive, job = std::move(job)] {
        if (alive.lock()) job();
    });
}

void ProbeAppModel::background(Job work) {
    if (env_.runInBackground)
        env_.runInBackground(std::move(work));
    else
        jobs_->run(std::move(work));
}

ProbeAppModel::SteadyTime ProbeAppModel::monotonicNow() const { return env_.monotonicNow(); }
ProbeAppModel::Date ProbeAppModel::wallNow() const { return env_.wallNow(); }

// ---- Observed setters ----

#define KESTRAVA_SET(member, signal) \
    if ((member) == value) return;   \
    (member) = std::move(value);     \
    emit signal();                   \
    emit changed();

void ProbeAppModel::setServerState(ServerState value) { KESTRAVA_SET(serverState_, serverStateChanged) }
void ProbeAppModel::setStatus(const ProbeServerStatus& incoming) {
    ProbeServerStatus value = incoming;
    KESTRAVA_SET(status_, statusChanged)
}
void ProbeAppModel::setHost(std::optional<ProbeHostInfo> value) { KESTRAVA_SET(host_, hostChanged) }
void ProbeAppModel::setLocalNetwork(LocalNetworkState value) { KESTRAVA_SET(localNetwork_, localNetworkChanged) }
void ProbeAppModel::setCheckingLocalNetwork(bool value) {
    KESTRAVA_SET(isCheckingLocalNetwork_, isCheckingLocalNetworkChanged)
}
void ProbeAppModel::setFirewall(std::optional<FirewallStatus> value) { KESTRAVA_SET(firewall_, firewallChanged) }
void ProbeAppModel::setCheckingFirewall(bool value) { KESTRAVA_SET(isCheckingFirewall_, isCheckingFirewallChanged) }
void ProbeAppModel::setLoginItemState(LoginItemState value) { KESTRAVA_SET(loginItem_, loginItemChanged) }
void ProbeAppModel::setLoginItemError(std::optional<std::string> value) {
    KESTRAVA_SET(loginItemError_, loginItemErrorChanged)
}
void ProbeAppModel::setOpenFailure(std::optional<OpenFailure> value) { KESTRAVA_SET(openFailure_, openFailureChanged) }

#undef KESTRAVA_SET

// ---- Start-up ----

void ProbeAppModel::start() {
    if (started_) return;
    started_ = true;

    if (env_.instanceLock) {
        instanceLock_ = std::make_unique<SingleInstanceLock>(*env_.instanceLock);
        if (!instanceLock_->acquire()) {
            auto holder = instanceLock_->holderPid();
            if (logger_)
                logger_->warning("Outra cópia do Kestrava Probe já está aberta (pid " +
                                 (holder ? std::to_string(*holder) : std::string("?")) + "): esta foi encerrada");
            // The running copy shows itself; only when it cannot be reached
            // is the user told where to find it.
            if (!InstanceChannel::tell(InstanceChannel::pathBeside(*env_.instanceLock), "show"))
                emit alreadyRunning(
                    QStringLiteral("O Kestrava Probe já está aberto"),
                    QStringLiteral("Ele fica na área de notificação do painel. Esta cópia será fechada."));
            if (env_.terminate) env_.terminate();
            return;
        }
        listenForOtherCopies();
    }

    if (logger_)
        logger_->info("Kestrava Probe " + version_ + " iniciado (" + env_.systemVersion + ") em " + env_.executable);
    SocketSupport::raiseFileDescriptorLimit(4096);
    startServer();

    std::weak_ptr<Alive> alive = alive_;
    statusTask_ = server_->statusUpdates(*env_.executor, [this, alive](const ProbeServerStatus& received) {
        if (alive.lock()) followStatus(received);
    });

    refreshLoginItem();
    refreshHost(true);
    watchNetwork();
    checkLocalNetwork(true, [this] { checkFirewall([this] { firewallRecheck(0); }); });
    scheduleLocalNetworkRechecks();
}

void ProbeAppModel::listenForOtherCopies() {
    instanceChannel_ = std::make_unique<InstanceChannel>(InstanceChannel::pathBeside(*env_.instanceLock));
    if (!instanceChannel_->listen()) {
        if (logger_) logger_->warning("Canal de outra cópia indisponível em " + instanceChannel_->path().string());
        instanceChannel_.reset();
        return;
    }
    instanceNotifier_ = new QSocketNotifier(instanceChannel_->fd(), QSocketNotifier::Read, this);
    QObject::connect(instanceNotifier_, &QSocketNotifier::activated, this, [this] {
        for (const std::string& request : instanceChannel_->takeRequests()) {
            if (request != "show") continue;
            if (logger_) logger_->info("Outra cópia foi aberta: o painel vem para a frente");
            emit showRequested();
        }
    });
}

void ProbeAppModel::startServer() {
    setServerState(ServerState::starting());
    try {
        server_->start();
        setServerState(ServerState::listening(server_->port()));
    } catch (const ProbeServer::StartError& error) {
        if (error.kind() == ProbeServer::StartError::Kind::portInUse && error.heldByPreviousRun()) {
            // Our own socket, kept by a call that outlived the stop: no other
            // program to name (the lookup would find this one), only a wait.
            const std::string p = std::to_string(server_->configuration().port);
            setServerState(ServerState::failed("A porta " + p + " já está em uso",
                                               "O socket " + error.transport() +
                                                   " da execução anterior do Probe ainda prende a porta " + p +
                                                   ": uma thread do servidor parado não terminou. Aguarde alguns "
                                                   "segundos e clique em Tentar de novo."));
            if (logger_)
                logger_->error("Porta " + p + " em uso pelo socket " + error.transport() +
                               " da execução anterior: o Probe não pôde abrir");
        } else if (error.kind() == ProbeServer::StartError::Kind::portInUse) {
            const std::uint16_t port = server_->configuration().port;
            const std::string p = std::to_string(port);
            const std::string title = "A porta " + p + " já está em uso";
            setServerState(ServerState::failed(
                title, "Outro programa já usa a porta " + p +
                           " (talvez outra cópia do Kestrava Probe ou o Probe em modo console). Feche-o e clique em "
                           "Tentar de novo."));
            if (logger_) logger_->error("Porta " + p + " em uso: o Probe não pôde abrir");
            auto lookup = env_.portOwnerLookup;
            background([this, post = mainPoster(), lookup, port, p, title] {
                std::optional<PortOwner::Owner> owner;
                try {
                    owner = lookup(port);
                } catch (const std::exception&) {}
                post([this, owner, p, title] {
                    if (!owner || !serverState_.isFailed()) return;
                    setServerState(ServerState::failed(title, "\"" + owner->command + "\" (pid " +
                                                                  std::to_string(owner->pid) + ") já usa a porta " + p +
                                                                  ". Feche esse programa e clique em Tentar de novo."));
                });
            });
        } else {
            setServerState(ServerState::failed("Não foi possível abrir o servidor", error.what()));
            if (logger_) logger_->error(std::string("Falha ao abrir o servidor: ") + error.what());
        }
    } catch (const std::exception& error) {
        setServerState(ServerState::failed("Não foi possível abrir o servidor", error.what()));
        if (logger_) logger_->error(std::string("Falha ao abrir o servidor: ") + error.what());
    }
}

void ProbeAppModel::followStatus(const ProbeServerStatus& received) {
    setStatus(received);
    recentStore_->save(received.recent);
    if (received.udpRepliesRefused != 0 && systemLocalNetwork_ != LocalNetworkAccess::Status::granted)
        recomputeLocalNetwork();
}

void ProbeAppModel::refreshHost(bool force) {
    const auto now = monotonicNow();
    if (!force && lastHostRefresh_ && now - *lastHostRefresh_ < 2s) return;
    lastHostRefresh_ = now;
    std::function<ProbeHostInfo()> provider = env_.hostInfo;
    if (!provider) {
        ProbeServer* server = server_.get();
        provider = [server] { return server->hostInfo(true); };
    }
    background([this, post = mainPoster(), provider] {
        std::optional<ProbeHostInfo> info;
        try {
            info = provider();
        } catch (const std::exception&) {}
        if (info) post([this, info] { setHost(info); });
    });
}

void ProbeAppModel::watchNetwork() {
    if (!env_.pathWatcher) return;
    pathMonitor_ = env_.pathWatcher();
    if (!pathMonitor_) return;
    MainExecutor* executor = env_.executor;
    std::weak_ptr<Alive> alive = alive_;
    bool watching = pathMonitor_->start([this, executor, alive] {
        executor->post([this, alive] {
            if (alive.lock()) networkChanged();
        });
    });
    // A path monitor tells the current path once as it starts.
    if (watching) post([this] { networkChanged(); });
}

void ProbeAppModel::networkChanged() {
    refreshHost(true);
    postAfter(1s, [this] { checkLocalNetwork(false); });
}

// ---- Local Network ----

std::optional<NetworkContext> ProbeAppModel::chooseNetwork(const std::vector<NetInterface>& interfaces) {
    for (const auto& i : interfaces)
        if (i.isPrimary && i.isConnected() && i.kind != NetInterface::Kind::vpn) return i.context();
    for (const auto& i : interfaces) {
        if (!i.isConnected() || i.kind == NetInterface::Kind::vpn) continue;
        auto subnet = i.primarySubnet();
        if (subnet && subnet->address.isPrivate()) return i.context();
    }
    return std::nullopt;
}

void ProbeAppModel::checkLocalNetwork(bool prompt, Job done) {
    setCheckingLocalNetwork(true);
    auto inventory = env_.inventory;
    background([this, post = mainPoster(), inventory, prompt, done] {
        std::optional<NetworkContext> context;
        try {
            context = chooseNetwork(inventory());
        } catch (const std::exception&) {}
        post([this, context, prompt, done] { finishLocalNetworkCheck(context, prompt, done); });
    });
}

void ProbeAppModel::finishLocalNetworkCheck(std::optional<NetworkContext> context, bool prompt, Job done) {
    lastLocalNetworkCheck_ = monotonicNow();
    if (!context) {
        systemLocalNetwork_.reset();
        recomputeLocalNetwork();
        setCheckingLocalNetwork(false);
        if (done) done();
        return;
    }
    if (prompt) {
        if (auto target = promptTarget(*context)) {
            env_.triggerPrompt(*target, context->interfaceIndex);
            prompted_ = true;
            if (logger_) logger_->debug("Pedido de Rede Local disparado (" + context->interfaceName + ")");
        }
    }
    auto check = env_.localNetworkCheck;
    background([this, post = mainPoster(), check, context, done] {
        LocalNetworkAccess::Status result = LocalNetworkAccess::Status::unknown;
        try {
            result = check(*context, localNetworkTimeout);
        } catch (const std::exception&) {}
        post([this, result, done] {
            if ((!systemLocalNetwork_ || *systemLocalNetwork_ != result) && logger_)
                logger_->info(std::string("Rede Local: ") + localNetworkWord(result));
            systemLocalNetwork_ = result;
            recomputeLocalNetwork();
            setCheckingLocalNetwork(false);
            if (done) done();
        });
    });
}

void ProbeAppModel::recomputeLocalNetwork() {
    auto value = LocalNetworkState::derive(systemLocalNetwork_, status_.lastRefusalAt, prompted_, wallNow());
    setLocalNetwork(LocalNetworkState{value, isInApplications_});
}

void ProbeAppModel::scheduleLocalNetworkRechecks() { localNetworkRecheck(++recheckGeneration_, 0); }

void ProbeAppModel::localNetworkRecheck(std::uint64_t generation, std::size_t index) {
    if (index >= localNetworkPauses.size()) return;
    postAfter(localNetworkPauses[index], [this, generation, index] {
        if (generation != recheckGeneration_) return;
        if (localNetwork_.value == LocalNetworkState::Value::granted) return;
        checkLocalNetwork(false, [this, generation, index] { localNetworkRecheck(generation, index + 1); });
    });
}

void ProbeAppModel::requestLocalNetwork() {
    checkLocalNetwork(true, [this] {
        if (localNetwork_.value == LocalNetworkState::Value::denied) openPrivacySettings();
    });
    scheduleLocalNetworkRechecks();
}

// ---- Firewall ----

void ProbeAppModel::checkFirewall(Job done) {
    setCheckingFirewall(true);
    auto check = env_.firewallCheck;
    auto paths = FirewallChecker::appPaths(env_.executable);
    const std::uint16_t port = this->port();
    background([this, post = mainPoster(), check, paths, port, done] {
        FirewallStatus result{FirewallStatus::Global::unknown, std::nullopt, std::nullopt,
                              FirewallStatus::AppRule::unknown, paths.empty() ? std::string() : paths.front()};
        try {
            result = check(paths, port);
        } catch (const std::exception&) {}
        post([this, result, done] {
            lastFirewallCheck_ = monotonicNow();
            if ((!firewall_ || *firewall_ != result) && logger_) logger_->info("Firewall: " + result.title());
            lastFirewallCheckAt_ = wallNow();
            // Shown with the end of the check below, also for the same result.
            setFirewall(result);
            setCheckingFirewall(false);
            if (done) done();
        });
    });
}

void ProbeAppModel::verifyFirewall() {
    checkFirewall([this] {
        if (logger_ && firewall_) logger_->info("Firewall verificado: " + firewall_->title());
    });
}

void ProbeAppModel::firewallRecheck(std::size_t index) {
    if (index >= firewallPauses.size()) return;
    postAfter(firewallPauses[index], [this, index] {
        if (!firewall_) return;
        auto verdict = firewall_->verdict();
        if (verdict != FirewallStatus::Verdict::willAsk && verdict != FirewallStatus::Verdict::unknown) return;
        checkFirewall([this, index] { firewallRecheck(index + 1); });
    });
}

// ---- Panel ----

void ProbeAppModel::menuOpened() {
    if (!refreshesOnOpen) return;
    refreshHost(false);
    refreshLoginItem();
    const auto now = monotonicNow();
    if (!lastFirewallCheck_ || now - *lastFirewallCheck_ > 10s) checkFirewall();
    if (localNetwork_.value != LocalNetworkState::Value::granted || !lastLocalNetworkCheck_ ||
        now - *lastLocalNetworkCheck_ > 30s)
        checkLocalNetwork(false);
}

// ---- Derived ----

std::uint16_t ProbeAppModel::port() const {
    if (serverState_.isListening()) return serverState_.port;
    return server_->port();
}

std::vector<ProbeHostInfo::Interface> ProbeAppModel::addresses() const {
    std::vector<ProbeHostInfo::Interface> list;
    if (!host_) return list;
    for (const auto& i : host_->interfaces) {
        if (i.ip.isLoopback() || i.detailedKind == NetInterface::Kind::vpn) continue;
        list.push_back(i);
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (a.isPrimary != b.isPrimary) return a.isPrimary;
        if (a.up != b.up) return a.up;
        return InterfaceInventory::naturalCompare(a.bsdName, b.bsdName) < 0;
    });
    return list;
}

std::vector<ProbeAppModel::Issue> ProbeAppModel::issues() const {
    using S = Issue::Severity;
    using A = Issue::Action;
    std::vector<Issue> list;
    if (serverState_.isFailed())
        list.push_back(
            {"server", S::problem, serverState_.title, serverState_.message, "Tentar de novo", A::retryServer});
    if (localNetwork_.value == LocalNetworkState::Value::denied ||
        localNetwork_.value == LocalNetworkState::Value::waiting)
        list.push_back({"localNetwork",
                        localNetwork_.value == LocalNetworkState::Value::denied ? S::problem : S::attention,
                        localNetwork_.title(), localNetwork_.message(), "Verificar de novo", A::checkLocalNetwork});
    if (lacksAddress())
        list.push_back({"network", S::problem, "Sem endereço IPv4",
                        "Conecte este computador a uma rede (cabo ou Wi-Fi): sem um endereço, nenhum outro computador "
                        "alcança o Probe.",
                        "Abrir configurações de rede", A::openNetworkSettings});
    if (firewall_) {
        auto verdict = firewall_->verdict();
        using V = FirewallStatus::Verdict;
        if (verdict == V::blockAll || verdict == V::blocked || verdict == V::willAsk || verdict == V::unknown)
            list.push_back({"firewall", FirewallStatus::isProblem(verdict) ? S::problem : S::info, firewall_->title(),
                            firewall_->message(), "Abrir Firewall", A::openFirewall, firewall_->commands(port())});
    }
    if (!isInApplications_)
        list.push_back({"install", S::attention, "Instale o Kestrava Probe", notInstalledMessage_, "Mostrar na pasta",
                        A::revealInFinder});
    if (loginItem_ == LoginItemState::requiresApproval)
        list.push_back({"login", S::info, "Aprove \"Abrir ao iniciar sessão\"",
                        LoginItemState(LoginItemState::requiresApproval).detail().value_or(""),
                        "Abrir Aplicativos de inicialização", A::openLoginItems});
    return list;
}

bool ProbeAppModel::hasProblem() const {
    auto list = issues();
    return std::any_of(list.begin(), list.end(), [](const Issue& i) { return i.severity == Issue::Severity::problem; });
}

std::string ProbeAppModel::headline() const {
    switch (serverState_.kind) {
    case ServerState::Kind::failed: return serverState_.title;
    case ServerState::Kind::starting: return "Abrindo o servidor\xE2\x80\xA6";
    case ServerState::Kind::listening: break;
    }
    if (status_.load) return ProbeTexts::loadLine(*status_.load);
    if (status_.live) return ProbeTexts::liveLine(*status_.live);
    if (lacksAddress()) return "Sem endereço IPv4 na rede";
    return "Pronto para testes";
}

std::string ProbeAppModel::statusSymbol() const {
    return ProbeTexts::statusSymbol(serverState_, status_.live, hasProblem(), status_.load);
}

// ---- Commands ----

void ProbeAppModel::retryServer() {
    if (serverState_.isFailed()) startServer();
}

void ProbeAppModel::perform(Issue::Action action) {
    switch (action) {
    case Issue::Action::openPrivacy: openPrivacySettings(); break;
    case Issue::Action::openFirewall: openFirewallSettings(); break;
    case Issue::Action::retryServer: retryServer(); break;
    case Issue::Action::revealInFinder: {
        // The folder the running program lies in, in the file manager.
        if (env_.executable.empty()) break;
        const std::string folder = std::filesystem::path(env_.executable).parent_path().string();
        open(folder, {"Não foi possível abrir a pasta",
                      "Nenhum gerenciador de arquivos abriu a pasta. O Kestrava Probe está em " + folder + "."});
        break;
    }
    case Issue::Action::openLoginItems: openLoginItemsSettings(); break;
    case Issue::Action::checkLocalNetwork: verifyLocalNetwork(); break;
    case Issue::Action::openNetworkSettings: openNetworkSettings(); break;
    }
}

void ProbeAppModel::refreshLoginItem() { setLoginItemState(LoginItemState::fromStatus(env_.loginItem->status())); }

void ProbeAppModel::setLoginItem(bool on) {
    auto [state, error] = LoginItem::set(on, *env_.loginItem);
    setLoginItemState(state);
    setLoginItemError(error);
    if (!logger_) return;
    if (error)
        logger_->warning(*error);
    else
        logger_->info(std::string("Abrir ao iniciar sessão: ") + (state.isOn() ? "ligado" : "desligado"));
}

void ProbeAppModel::open(const std::string& target, OpenFailure otherwise) {
    // The opener is waited for (a few seconds at most), off the main thread.
    auto opener = env_.openURL;
    background([this, post = mainPoster(), opener, target, otherwise = std::move(otherwise)] {
        bool opened = false;
        try {
            opened = opener(target);
        } catch (const std::exception&) {}
        post([this, opened, target, otherwise] {
            if (opened) {
                setOpenFailure(std::nullopt);
                return;
            }
            if (logger_) logger_->warning(otherwise.title + " (" + target + "): " + otherwise.message);
            setOpenFailure(otherwise);
        });
    });
}

void ProbeAppModel::dismissOpenFailure() { setOpenFailure(std::nullopt); }

void ProbeAppModel::openPrivacySettings() {
    open(SystemSettings::privacyAndSecurity(),
         {"Não foi possível abrir as configurações de privacidade",
          "Nenhum painel de configurações foi encontrado (gnome-control-center ou systemsettings). Abra as "
          "configurações do sistema pelo menu da área de trabalho."});
}

void ProbeAppModel::openNetworkSettings() {
    open(SystemSettings::wifi(),
         {"Não foi possível abrir as configurações de rede",
          "Nenhum painel de rede foi encontrado (gnome-control-center, systemsettings ou nm-connection-editor). "
          "Conecte o cabo ou escolha uma rede Wi-Fi pelo menu da área de trabalho."});
}

void ProbeAppModel::verifyLocalNetwork() {
    checkLocalNetwork(false, [this] {
        if (logger_) logger_->info("Rede Local verificada: " + localNetwork_.title());
    });
}

bool ProbeAppModel::lacksAddress() const {
    if (!host_) return false;
    const auto list = addresses();
    return std::none_of(list.begin(), list.end(),
                        [](const ProbeHostInfo::Interface& i) { return i.up && !i.ip.isLinkLocal(); });
}

void ProbeAppModel::openFirewallSettings() {
    const auto tool = firewall_ ? firewall_->tool : FirewallStatus::Tool::none;
    open(SystemSettings::networkAndFirewall(),
         {"Não foi possível abrir o Firewall",
          "Nenhum programa de firewall com janela foi encontrado (firewall-config ou gufw). No terminal, libere a "
          "porta " +
              std::to_string(port()) + " com os comandos abaixo.",
          FirewallStatus::allowPortCommands(port(), tool)});
}
void ProbeAppModel::openLoginItemsSettings() { env_.loginItem->openSettings(); }

void ProbeAppModel::completeWelcome() {
    if (needsWelcome_) {
        needsWelcome_ = false;
        emit needsWelcomeChanged();
        emit changed();
    }
    defaults_.set(welcomeCompletedKey, true);
}

void ProbeAppModel::stopLoad() {
    if (!status_.load || status_.load->stage != ProbeLiveLoad::Stage::running) return;
    if (logger_)
        logger_->info("Parar o Bombardeio: pedido no menu (" + status_.load->peer.description() + ", " +
                      Fmt::integer(status_.load->active) + " conexões ativas)");
    (void)server_->stopLoad();
}

void ProbeAppModel::openLog() {
    if (!logURL_) return;
    std::error_code error;
    if (!std::filesystem::exists(*logURL_, error) && logger_) logger_->info("Registro aberto pelo menu");
    const std::string path = logURL_->string();
    open(path,
         {"Não foi possível abrir o registro",
          "Nenhum programa abriu o registro. O registro está em " + path + " (no terminal, com o comando abaixo).",
          {"less " + shellQuoted(path)}});
}

void ProbeAppModel::showAbout() { emit aboutRequested(QString::fromUtf8(aboutCredits)); }

void ProbeAppModel::quit() {
    server_->stop();
    if (logger_) {
        logger_->info("Kestrava Probe encerrado pelo menu");
        logger_->close();
    }
    if (env_.terminate) env_.terminate();
}

}  // namespace kestrava
