#include "SpeedTest/Engine/Measurement/LossMonitor.hpp"

#include "LanCore/ICMP/ICMPEngine.hpp"
#include "LanCore/Sockets/SocketError.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/Engine/Measurement/TaskGroup.hpp"

#include <cerrno>
#include <exception>
#include <functional>

namespace kestrava {

namespace {
constexpr int checkAttempts = 3;
constexpr double checkTimeout = 1.0;
constexpr std::chrono::milliseconds checkPause{150};
constexpr int payloadSize = 56;
}  // namespace

LossMonitor::LossMonitor(std::vector<Target> targets, std::optional<std::uint32_t> interfaceIndex,
                         std::chrono::nanoseconds interval, double timeout)
    : targets_(std::move(targets)),
      interfaceIndex_(interfaceIndex),
      interval_(interval < minimumInterval ? std::chrono::nanoseconds(minimumInterval) : interval),
      timeout_(timeout) {}

std::vector<LossMonitor::Target> LossMonitor::internetTargets(const NetworkContext& context) {
    std::vector<Target> targets;
    if (context.gateway) targets.push_back({*context.gateway, Role::gateway});
    targets.push_back({publicAddress, Role::internet});
    return targets;
}

void LossMonitor::run(std::stop_token stop) {
    if (targets_.empty()) return;
    std::unique_ptr<ICMPEngine> engine;
    try {
        engine = std::make_unique<ICMPEngine>(interfaceIndex_);
    } catch (const SocketError& error) {
        // A socket that cannot be tied to the interface is the route's
        // warning already; a refused one is said here.
        if (error.operation == "socket ICMP") {
            std::lock_guard lock(mutex_);
            unmeasured_ = unmeasuredText(error.code);
        }
        return;
    } catch (const std::exception&) {
        return;
    }

    // Which targets answer at all, all at once.
    std::vector<Target> replied;
    {
        TaskGroup checks(stop);
        std::stop_callback onStopping(stopping_.get_token(), [&checks] { checks.cancel(); });
        for (const Target& target : targets_) {
            checks.spawn("Kestrava.speed.loss.check", QualityOfService::userInitiated,
                         [this, &engine, &replied, target](std::stop_token token) {
                             bool answered = false;
                             for (int attempt = 0; attempt < checkAttempts && !answered; ++attempt) {
                                 if (attempt > 0 && !sleepUnlessStopped(checkPause, token)) break;
                                 if (token.stop_requested()) break;
                                 const ICMPOutcome outcome =
                                     engine->ping(target.address, checkTimeout, std::nullopt, payloadSize, token);
                                 answered = outcome.isReply();
                             }
                             std::lock_guard lock(mutex_);
                             Counts& counts = counts_[target];
                             counts.checked = true;
                             counts.responded = answered;
                             if (answered) replied.push_back(target);
                         });
        }
        checks.wait();
    }

    if (!replied.empty()) {
        TaskGroup echoes(stop);
        std::stop_callback onStopping(stopping_.get_token(), [&echoes] { echoes.cancel(); });
        while (!echoes.isCancelled() && !stopping_.stop_requested()) {
            const std::uint8_t raw = currentPhase_.load();
            const Phase phase = raw == 1 ? Phase::download : raw == 2 ? Phase::upload : Phase::idle;
            for (const Target& target : replied) {
                try {
                    echoes.spawn("Kestrava.speed.loss.echo", QualityOfService::userInitiated,
                                 [this, &engine, target, phase](std::stop_token token) {
                                     const ICMPOutcome outcome =
                                         engine->ping(target.address, timeout_, std::nullopt, payloadSize, token);
                                     record(target, phase, outcome);
                                 });
                } catch (const std::exception&) {
                    // Out of threads: this cycle sends fewer echoes.
                }
            }
            if (!sleepUnlessStopped(interval_, echoes.token())) break;
        }
        echoes.cancel();
        echoes.wait();
    }
    engine->close();
}

void LossMonitor::record(const Target& target, Phase phase, const ICMPOutcome& outcome) {
    const auto* reply = outcome.as<ICMPOutcome::Reply>();
    // Echoes cut short by the end of the test are not losses.
    if (!reply && stopping_.stop_requested()) return;
    std::lock_guard lock(mutex_);
    Counts& counts = counts_[target];
    PhaseCounts& inPhase = counts.phases[phase];
    ++counts.sent;
    ++inPhase.sent;
    if (reply) {
        ++counts.received;
        ++inPhase.received;
        inPhase.rtts.push_back(reply->rttMs);
    }
}

std::vector<SpeedTestResult::PacketLoss> LossMonitor::packetLoss() const {
    std::lock_guard lock(mutex_);
    std::vector<SpeedTestResult::PacketLoss> list;
    for (const Target& target : targets_) {
        auto it = counts_.find(target);
        if (it == counts_.end() || !it->second.checked) continue;
        SpeedTestResult::PacketLoss loss;
        loss.address = target.address;
        loss.role = target.role;
        loss.sent = it->second.sent;
        loss.received = it->second.received;
        loss.responded = it->second.responded;
        list.push_back(loss);
    }
    return list;
}

std::string LossMonitor::unmeasuredText(int error) {
    if (error == EACCES || error == EPERM)
        return "Perda de pacotes não medida: o sistema não permite ping a este usuário (ajuste "
               "net.ipv4.ping_group_range) e o app não pode abrir um socket ICMP bruto.";
    return "Perda de pacotes não medida: " + SocketError::describe("socket ICMP", error);
}

std::optional<std::string> LossMonitor::unmeasured() const {
    std::lock_guard lock(mutex_);
    return unmeasured_;
}

std::int64_t LossMonitor::idleReplyCount() const {
    std::lock_guard lock(mutex_);
    std::int64_t total = 0;
    for (const auto& [target, counts] : counts_) {
        auto it = counts.phases.find(Phase::idle);
        if (it != counts.phases.end()) total += it->second.received;
    }
    return total;
}

bool LossMonitor::noTargetResponds() const {
    std::lock_guard lock(mutex_);
    for (const Target& target : targets_) {
        auto it = counts_.find(target);
        if (it == counts_.end() || !it->second.checked) return false;
    }
    for (const auto& [target, counts] : counts_)
        if (counts.responded) return false;
    return true;
}

std::optional<SpeedTestResult::NetworkLatency> LossMonitor::networkLatency(Role role) const {
    std::lock_guard lock(mutex_);
    for (const Target& target : targets_) {
        if (target.role != role) continue;
        auto it = counts_.find(target);
        if (it == counts_.end() || !it->second.responded) return std::nullopt;
        auto stats = [&](Phase phase) {
            auto p = it->second.phases.find(phase);
            if (p == it->second.phases.end()) return SpeedTestResult::NetworkLatency::PhaseStats(0, 0, {});
            return SpeedTestResult::NetworkLatency::PhaseStats(p->second.sent, p->second.received, p->second.rtts);
        };
        SpeedTestResult::NetworkLatency latency;
        latency.address = target.address;
        latency.idle = stats(Phase::idle);
        latency.download = stats(Phase::download);
        latency.upload = stats(Phase::upload);
        return latency;
    }
    return std::nullopt;
}

LossMonitor::PhaseCounts LossMonitor::phaseCounts(const Target& target, Phase phase) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(target);
    if (it == counts_.end()) return {};
    auto p = it->second.phases.find(phase);
    return p == it->second.phases.end() ? PhaseCounts{} : p->second;
}

}  // namespace kestrava
