// Whether a run may start, the start itself and the problems a run shows.
#include <algorithm>
#include <utility>

#include "LoadEngine/Engine/LoadEngine.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadRunError.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/LoadTestModel/MainThreadLink.hpp"

namespace kestrava {

namespace {

const char* const localOnly = "O Bombardeio só funciona com Probes na rede local.";

speedresult::ProbeInfo describe(const DiscoveredProbe& p) {
    speedresult::ProbeInfo info(p.name, p.version, p.os, std::nullopt, std::nullopt, {}, p.address, p.tcpPort);
    info.features = p.features.value_or(std::vector<std::string>{});
    return info;
}

}  // namespace

bool LoadTestModel::isLocalAddress(IPv4Address address) {
    const std::uint32_t v = address.raw;
    const auto within = [v](std::uint32_t net, int bits) { return (v >> (32 - bits)) == (net >> (32 - bits)); };
    return within(0x0A000000, 8) || within(0xAC100000, 12) || within(0xC0A80000, 16) || within(0xA9FE0000, 16) ||
           within(0x7F000000, 8);
}

std::optional<std::string> LoadTestModel::startIssue(const std::optional<DiscoveredProbe>& probe,
                                                     const std::optional<NetworkContext>& context) {
    if (!context) return std::string("Sem rede: escolha uma interface conectada.");
    if (!probe) return std::string("Escolha o Probe de destino.");
    if (probe->busy) return std::string("O Probe está ocupado com outro teste.");
    if (probe->features && probe->hasFeature("load")) {
        if (isLocalAddress(probe->address)) return std::nullopt;
        return std::string(localOnly);
    }
    return "Este Probe (versão " + probe->version.value_or("1.0.0") +
           ") não tem o Bombardeio: instale o Kestrava Probe 1.1.0 ou mais novo nele.";
}

LoadTestModel::Problem LoadTestModel::outdatedProblem(const std::optional<std::string>& version) {
    return {Problem::Kind::outdatedProbe, "Atualize o Kestrava Probe", LoadRunError::outdated(version).message()};
}

LoadTestModel::Problem LoadTestModel::problem(const ProbeFailure& failure) {
    using K = ProbeFailure::Kind;
    const std::string stopped = "O Bombardeio parou";
    switch (failure.kind()) {
    case K::refused:
    case K::timeout:
    case K::unreachable:
    case K::interface:
        return {Problem::Kind::unreachable, "Não deu para falar com o Probe", failure.errorDescription()};
    case K::busy: return {Problem::Kind::busy, "O Probe está ocupado", failure.errorDescription()};
    case K::probeError:
        if (failure.code() == std::optional<std::string>("forbidden"))
            return {Problem::Kind::forbidden, "O Probe recusou o Bombardeio",
                    failure.text().value_or("O Bombardeio só é aceito de endereços de rede local.")};
        return {Problem::Kind::other, stopped, failure.errorDescription()};
    default: return {Problem::Kind::other, stopped, failure.errorDescription()};
    }
}

void LoadTestModel::endOwnTest(bool turnedAwayBusy) {
    if (auto end = std::exchange(ownTestEnd_, {})) end(turnedAwayBusy);
}

std::int64_t LoadTestModel::maxSecondsFor(std::int64_t maxMinutes) {
    if (maxMinutes < 1 || maxMinutes > maxLoadSeconds / 60) return maxLoadSeconds;
    return std::min(maxMinutes * 60 + 90, maxLoadSeconds);
}

void LoadTestModel::start(const DiscoveredProbe& probe, const std::optional<DiscoveredProbe>& origin,
                          const NetworkContext& context) {
    if (state_ != RunState::idle) return;
    // Callers check startIssue first; a probe outside the local network is
    // still refused here, since the load would go beyond it.
    if (!isLocalAddress(probe.address)) {
        assign(problem_,
               std::optional<Problem>(Problem{Problem::Kind::forbidden, "O Bombardeio não começou", localOnly}),
               Property::problem);
        return;
    }
    assign(problem_, std::optional<Problem>{}, Property::problem);
    assign(samples_, std::vector<LoadSample>{}, Property::samples);
    assign(events_, std::vector<LoadEvent>{}, Property::events);
    assign(totals_, load::LoadSnapshot{}, Property::totals);
    assign(probeCounters_, std::optional<ProbeLoadCounters>{}, Property::probeCounters);
    assign(idleEchoMs_, std::optional<double>{}, Property::idleEchoMs);
    assign(elapsed_, 0.0, Property::elapsed);
    assign(maxStableLevel_, std::optional<std::int64_t>{}, Property::maxStableLevel);
    assign(breakingPoint_, std::optional<LoadBreakingPoint>{}, Property::breakingPoint);
    assign(rampPaused_, false, Property::rampPaused);
    stopRequested_.reset();
    probeCPUSamples_.clear();
    probeMemoryPeak_.reset();
    probeResult_.reset();
    peakActive_ = 0;
    localLimitSeen_.reset();
    allEchoP95_.clear();
    echoTotals_ = {0, 0};
    backgroundFailures_ = {};
    for (auto* field : {&peakDownloadMbps_, &peakUploadMbps_, &backgroundTargetRxMbps_, &backgroundTargetTxMbps_,
                        &referenceLatencyMs_}) {
        const Property property = field == &peakDownloadMbps_         ? Property::peakDownloadMbps
                                  : field == &peakUploadMbps_         ? Property::peakUploadMbps
                                  : field == &backgroundTargetRxMbps_ ? Property::backgroundTargetRxMbps
                                  : field == &backgroundTargetTxMbps_ ? Property::backgroundTargetTxMbps
                                                                      : Property::referenceLatencyMs;
        assign(*field, std::optional<double>{}, property);
    }
    assign(throughputAlert_, std::optional<std::string>{}, Property::throughputAlert);
    dropActive_.clear();
    idleEchoLossPercent_.reset();
    pathSamples_.clear();
    assign(pathMap_, std::optional<PathMap>{}, Property::pathMap);
    assign(lastSummary_, std::optional<LoadRunSummary>{}, Property::lastSummary);
    assign(summaryIsFromHistory_, false, Property::summaryIsFromHistory);
    startedAt_ = std::chrono::system_clock::now();

    assign(interfaceLabel_, std::optional<std::string>(context.label()), Property::interfaceLabel);
    assign(probe_, std::optional<ProbeInfo>(describe(probe)), Property::probe);
    assign(origin_, std::optional<ProbeInfo>{}, Property::origin);
    if (origin && (origin->address != probe.address || origin->tcpPort != probe.tcpPort)) {
        assign(origin_, std::optional<ProbeInfo>(describe(*origin)), Property::origin);
        assign(interfaceLabel_, std::optional<std::string>(origin_->displayName() + " (Probe de origem)"),
               Property::interfaceLabel);
    }
    assign(localCapacity_, load::LoadEngine::localCapacity(), Property::localCapacity);
    assign(runPanel_, panelMode_, Property::runPanel);
    if (panelMode_ == LoadPanelMode::expert) {
        assign(runSettings_, settings_, Property::runSettings);
    } else {
        if (normalTarget_ > maxConnections()) assign(normalTarget_, maxConnections(), Property::normalTarget);
        assign(runSettings_, LoadSettings::normal(normalTarget_), Property::runSettings);
    }
    assign(level_, runSettings_.level(), Property::level);
    setState(RunState::connecting);
    // Told once the run is seen running: a screen that saw the probe held
    // by us while still idle would lock its own start, and the focus on it.
    if (ownTest) {
        std::vector<IPv4Address> probes{probe.address};
        std::set<IPv4Address> clients;
        if (const auto local = context.localAddress()) clients.insert(*local);
        if (origin_ && origin_->address) {
            probes.push_back(*origin_->address);
            clients.insert(*origin_->address);
        }
        ownTestEnd_ = ownTest(std::move(probes), std::move(clients));
    }

    std::optional<std::pair<IPv4Address, std::uint16_t>> endpoint;
    if (origin_ && origin_->address) endpoint.emplace(*origin_->address, origin_->port.value_or(47474));
    launch(probe, endpoint, context);
}

}  // namespace kestrava
