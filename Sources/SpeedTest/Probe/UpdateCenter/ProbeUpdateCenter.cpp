#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateCenter.hpp"

#include <cmath>
#include <stdexcept>

#include "Platform/MainExecutor.hpp"
#include "Platform/Threads/ThreadTracker.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Probe/Control/ProbeInfoQuery.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Updates/ProbeVersion.hpp"

namespace kestrava {

namespace {

bool isRunning(const ProbeUpdateStatus& s) {
    return s.is<ProbeUpdateStatus::Updating>() || s.is<ProbeUpdateStatus::Restarting>();
}

}  // namespace

ProbeUpdateCenter::ProbeUpdateCenter(std::optional<ProbeUpdateCatalog> catalog, UserDefaults& defaults,
                                     Environment environment)
    : catalog_(std::move(catalog)),
      defaults_(defaults),
      env_(std::move(environment)),
      alive_(std::make_shared<Alive>()),
      runs_(std::make_unique<ThreadTracker>()) {
    // Every run posts its changes through it.
    if (!env_.executor) throw std::invalid_argument("ProbeUpdateCenter: no main-thread executor");
    if (env_.resources.empty()) env_.resources = ProbeUpdateCatalog::applicationResources();
}

ProbeUpdateCenter::~ProbeUpdateCenter() {
    // Nothing posted from here on reaches this object; the runs see their stop and end.
    alive_.reset();
    runs_.reset();
}

std::optional<std::string> ProbeUpdateCenter::latestVersion() const {
    if (!catalog_) return std::nullopt;
    return catalog_->version;
}

bool ProbeUpdateCenter::autoUpdate() const { return defaults_.boolean(autoUpdateKey).value_or(true); }

void ProbeUpdateCenter::setAutoUpdate(bool on) { (void)defaults_.set(autoUpdateKey, on); }

std::optional<ProbeUpdateCenter::Status> ProbeUpdateCenter::status(const DiscoveredProbe& probe) const {
    const auto it = statuses_.find(probe.address);
    if (it == statuses_.end()) return std::nullopt;
    return it->second;
}

bool ProbeUpdateCenter::isUpdating() const {
    for (const auto& [_, s] : statuses_)
        if (isRunning(s)) return true;
    return false;
}

ProbeUpdateCenter::Date ProbeUpdateCenter::now() const {
    return env_.now ? env_.now() : std::chrono::system_clock::now();
}

std::string ProbeUpdateCenter::attemptKey(IPv4Address address, const std::string& version) {
    return address.description() + "-" + version;
}

std::string ProbeUpdateCenter::manualReason(const DiscoveredProbe& probe, const std::string& latest) {
    if (probe.os && probe.os->starts_with("Android"))
        return "Atualize o app Kestrava Probe no celular (Download Probe).";
    return "A versão " + probe.version.value_or("") + " ainda não se atualiza sozinha: instale a " + latest +
           " uma vez (Download Probe). Depois, o Kestrava atualiza sozinho.";
}

std::string ProbeUpdateCenter::noBuildReason(const std::optional<std::string>& platform) {
    return "Não há versão nova para este sistema (" + platform.value_or("desconhecido") + ") embutida no app.";
}

std::string ProbeUpdateCenter::notBackMessage(const std::string& version, std::chrono::duration<double> limit) {
    return "O Probe recebeu a versão " + version + ", mas não voltou a responder em " +
           std::to_string(std::llround(limit.count())) + " s. Confira o PC dele.";
}

void ProbeUpdateCenter::assign(Statuses next) {
    if (next == statuses_) return;
    statuses_ = std::move(next);
    observers_.notify();
}

void ProbeUpdateCenter::put(IPv4Address address, Status status) {
    Statuses next = statuses_;
    next.insert_or_assign(address, std::move(status));
    assign(std::move(next));
}

void ProbeUpdateCenter::consider(const std::vector<DiscoveredProbe>& probes,
                                 const std::optional<NetworkContext>& context, bool testRunning) {
    if (!catalog_ || probes.empty()) return;
    const std::string& latest = catalog_->version;
    Statuses next = statuses_;
    for (const auto& probe : probes) {
        const IPv4Address a = probe.address;
        if (auto it = next.find(a); it != next.end()) {
            if (isRunning(it->second)) continue;
            if (it->second.is<Status::Updated>()) {
                const auto at = updatedAt_.find(a);
                if (at != updatedAt_.end() && now() - at->second < updatedHold) continue;
                next.erase(it);
            }
        }
        if (!ProbeVersion::isNewer(latest, probe.version)) {
            if (auto it = next.find(a); it != next.end() && !it->second.is<Status::Updated>()) next.erase(it);
            continue;
        }
        if (probe.hasFeature(KVTP::Feature::update)) {
            const std::string key = attemptKey(a, latest);
            if (!autoUpdate() || attempted_.contains(key)) {
                const auto it = next.find(a);
                if (it == next.end() || !it->second.is<Status::Failed>())
                    next.insert_or_assign(a, Status::Waiting{latest});
            } else if (!testRunning && !probe.busy) {
                attempted_.insert(key);
                start(probe, latest, context, next);
            } else {
                next.insert_or_assign(a, Status::Waiting{latest});
            }
        } else {
            next.insert_or_assign(a, Status::Manual{probe.version.value_or(""), manualReason(probe, latest)});
        }
    }
    assign(std::move(next));
}

void ProbeUpdateCenter::updateNow(const DiscoveredProbe& probe, const std::optional<NetworkContext>& context) {
    if (!catalog_) return;
    Statuses next = statuses_;
    if (!probe.hasFeature(KVTP::Feature::update)) {
        // Only an edition that says it takes updates is sent a build.
        next.insert_or_assign(probe.address,
                              Status::Manual{probe.version.value_or(""), manualReason(probe, catalog_->version)});
    } else {
        attempted_.insert(attemptKey(probe.address, catalog_->version));
        start(probe, catalog_->version, context, next);
    }
    assign(std::move(next));
}

void ProbeUpdateCenter::start(const DiscoveredProbe& probe, const std::string& version,
                              const std::optional<NetworkContext>& context, Statuses& next) {
    const IPv4Address a = probe.address;
    next.insert_or_assign(a, Status::Updating{version, 0});

    // The run shares nothing with the centre: it gets copies and posts back.
    struct Run {
        IPv4Address address;
        std::uint16_t port;
        std::optional<std::uint32_t> interfaceIndex;
        std::string version;
        ProbeUpdateCatalog catalog;
        Environment env;
        std::weak_ptr<Alive> alive;
        ProbeUpdateCenter* center;
    };
    auto run = std::make_shared<Run>(Run{a, probe.tcpPort,
                                         context ? std::optional<std::uint32_t>(context->interfaceIndex) : std::nullopt,
                                         version, *catalog_, env_, alive_, this});
    // Runs a change on the main thread while the centre exists.
    const auto post = [run](std::function<void(ProbeUpdateCenter&)> job) {
        run->env.executor->post([run, job = std::move(job)] {
            if (run->alive.lock()) job(*run->center);
        });
    };
    const auto set = [post, a](Status status) {
        post([a, status = std::move(status)](ProbeUpdateCenter& c) { c.put(a, status); });
    };

    try {
        runs_->spawn("Kestrava.kvtp.update", QualityOfService::userInitiated, [run, post, set](std::stop_token stop) {
            const std::string& L = run->version;
            try {
                const auto info =
                    ProbeInfoQuery::fetchInfo(run->address, run->port, run->interfaceIndex, run->env.infoTimeout, stop);
                const auto package = run->catalog.package(info.probe.platform);
                const auto payload = package ? run->catalog.payload(*package, run->env.resources) : std::nullopt;
                if (!payload) {
                    // A build that is there but does not match its entry is a fault, not a missing edition.
                    if (package && run->catalog.holdsFile(*package, run->env.resources))
                        set(Status::Failed{ProbeBuildMismatch().what()});
                    else
                        set(Status::Manual{info.probe.version.value_or("?"), noBuildReason(info.probe.platform)});
                    return;
                }
                const IPv4Address a = run->address;
                ProbeUpdater::send(
                    run->address, run->port, run->interfaceIndex, L, *package, *payload,
                    [post, a, L](double fraction) {
                        post([a, L, fraction](ProbeUpdateCenter& c) {
                            const auto it = c.statuses_.find(a);
                            if (it == c.statuses_.end() || !it->second.is<Status::Updating>()) return;
                            c.put(a, Status::Updating{L, fraction});
                        });
                    },
                    stop);
            } catch (const ProbeCancelled&) {
                return;
            } catch (const std::exception& e) {
                set(Status::Failed{e.what()});
                return;
            }
            set(Status::Restarting{L});
            const auto back = ProbeUpdater::waitBack(run->address, run->port, run->interfaceIndex, L,
                                                     run->env.backTimeout, stop, run->env.pacing);
            if (stop.stop_requested()) return;
            if (back) {
                const std::string reported = back->version.value_or(L);
                const IPv4Address a = run->address;
                post([a, reported](ProbeUpdateCenter& c) {
                    c.updatedAt_[a] = c.now();
                    c.put(a, Status::Updated{reported});
                });
            } else {
                set(Status::Failed{notBackMessage(L, run->env.backTimeout)});
            }
        });
    } catch (const std::exception& e) {
        next.insert_or_assign(a, Status::Failed{e.what()});
    }
}

}  // namespace kestrava
