#include "LanCore/Interfaces/NetworkSelection.hpp"

#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"

namespace kestrava {

namespace {
constexpr int waitPasses = 20;
constexpr std::chrono::milliseconds passPause{100};
}  // namespace

NetworkSelection::NetworkSelection(InterfaceMonitor& monitor, MainExecutor& executor)
    : NetworkSelection(monitor, executor, Options{}) {}

NetworkSelection::NetworkSelection(InterfaceMonitor& monitor, MainExecutor& executor, Options options)
    : monitor_(monitor),
      executor_(executor),
      options_(std::move(options)),
      self_(std::make_shared<NetworkSelection*>(this)) {
    if (!options_.checker)
        options_.checker = [](const NetworkContext& c, std::chrono::milliseconds t) {
            return LocalNetworkAccess::check(c, t);
        };
    if (!options_.runner) {
        jobs_ = std::make_unique<BackgroundJobs>("Kestrava.interfaces.localnetwork");
        options_.runner = [jobs = jobs_.get()](std::function<void()> job) { jobs->run(std::move(job)); };
    }
    if (!options_.defaults) options_.defaults = &UserDefaults::standard();
    // Through the setter, so the stored value is written back and a stored
    // name starts a check.
    setSelectedName(options_.defaults->string(defaultsKey));
}

NetworkSelection::~NetworkSelection() {
    self_.reset();
    jobs_.reset();
}

void NetworkSelection::setSelectedName(std::optional<std::string> name) {
    const bool changed = name != selectedName_;
    selectedName_ = std::move(name);
    if (changed) selectedObservers_.notify();
    if (selectedName_)
        options_.defaults->set(defaultsKey, *selectedName_);
    else
        options_.defaults->remove(defaultsKey);
    if (changed) {
        std::weak_ptr<NetworkSelection*> weak = self_;
        executor_.post([weak] {
            if (auto self = weak.lock()) (*self)->checkLocalNetwork();
        });
    }
}

std::optional<NetInterface> NetworkSelection::selected() const {
    if (auto named = monitor_.interface(selectedName_)) return named;
    if (auto primary = monitor_.primary()) return primary;
    auto selectable = monitor_.selectable();
    if (!selectable.empty()) return selectable.front();
    return std::nullopt;
}

std::optional<NetworkContext> NetworkSelection::context() const {
    auto interface = selected();
    if (!interface || !interface->isConnected()) return std::nullopt;
    return interface->context();
}

std::string NetworkSelection::routeDescription() const {
    auto interface = selected();
    if (!interface) return "Sem interface";
    const std::string& shown = interface->displayName;
    const std::string& system = interface->bsdName;
    // The system name only once: a display name that is it ("c0") or already
    // names it ("VPN (o1)") stands alone.
    if (system.empty() || shown == system) return shown.empty() ? system : shown;
    if (shown.empty()) return system;
    if (shown.find("(" + system + ")") != std::string::npos) return shown;
    return shown + " \u00B7 " + system;
}

void NetworkSelection::setLocalNetwork(Status status) {
    if (status == localNetwork_) return;
    localNetwork_ = status;
    localNetworkObservers_.notify();
}

void NetworkSelection::checkLocalNetwork() {
    auto context = this->context();
    if (!context) {
        setLocalNetwork(Status::unknown);
        return;
    }
    std::weak_ptr<NetworkSelection*> weak = self_;
    options_.runner([checker = options_.checker, context = std::move(*context), &executor = executor_, weak] {
        const Status status = checker(context, checkTimeout);
        executor.post([weak, status] {
            if (auto self = weak.lock()) (*self)->setLocalNetwork(status);
        });
    });
}

void NetworkSelection::start() {
    monitor_.start();
    waitPass(0);
}

void NetworkSelection::waitPass(int pass) {
    // Passes with a list go straight on; each empty one waits 100 ms.
    while (pass < waitPasses && !monitor_.interfaces().empty()) ++pass;
    if (pass >= waitPasses) {
        checkLocalNetwork();
        return;
    }
    std::weak_ptr<NetworkSelection*> weak = self_;
    executor_.postAfter(passPause, [weak, pass] {
        if (auto self = weak.lock()) (*self)->waitPass(pass + 1);
    });
}

}  // namespace kestrava
