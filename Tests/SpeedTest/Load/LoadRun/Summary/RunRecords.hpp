#pragma once
#include <chrono>

#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava::testing {

// A run record with every optional field present, at a whole second.
inline LoadRunSummary fullRun(std::int64_t secondsSinceEpoch = 1'767'225'600) {
    LoadRunSummary r;
    r.date = LoadRunSummary::Date(std::chrono::seconds(secondsSinceEpoch));
    r.origin = LoadRunSummary::ProbeInfo("Origem", "1.2.0", "Linux", 4, "CPU", {}, IPv4Address(10, 0, 0, 2), 47474);
    r.probe = LoadRunSummary::ProbeInfo("Sala", "1.2.0", "Linux", 8, "CPU", {}, IPv4Address(10, 0, 0, 3), 47474);
    r.duration = 125.5;
    r.interface = "eth0";
    r.settings = LoadSettings::normal(3000);
    r.endReason = LoadEndReason::user;
    r.errorMessage = "nada";
    r.peakActive = 2990;
    r.peakLevel = 3000;
    r.maxStableLevel = 2000;
    r.breakingPoint = LoadBreakingPoint{80, 3000, "falhas ao abrir 4,0% (limite do probe)"};
    r.attempts = 5000;
    r.accepted = 4900;
    r.closedByApp = 10;
    r.failures.refused = 20;
    r.failures.reset = 50;
    r.responses = 9000;
    r.bytesReceived = 1'000'000;
    r.bytesSent = 20'000;
    r.idleEchoMs = 0.4;
    r.worstEchoP95Ms = 12;
    r.typicalEchoP95Ms = 3;
    r.echoLossPercent = 0.5;
    r.typicalResponseP50Ms = 2;
    r.typicalResponseP95Ms = 4;
    r.worstResponseP99Ms = 30;
    r.typicalConnectP95Ms = 1.5;
    r.peakRxMbps = 800;
    r.peakTxMbps = 700;
    r.probeCPUAverage = 30;
    r.probeCPUPeak = 60;
    r.probeMemoryPeakMB = 200;
    r.macCPUPeak = 40;
    ProbeLoadResult probeResult;
    probeResult.reason = "client";
    probeResult.accepted = 4900;
    probeResult.cpu = ProbeLoadResult::CPU{30, 60};
    r.probeResult = probeResult;
    r.localLimit = load::LoadLocalLimit::ports;
    for (int i = 0; i < 12; ++i) {
        LoadSample s;
        s.t = i;
        s.level = i < 6 ? 1000 : 2000;
        s.active = s.level;
        s.attempts = 10;
        s.accepted = 10;
        s.rxMbps = 500;
        s.txMbps = 400;
        s.stage = LoadStage::load;
        s.echoP95Ms = 3;
        s.echoSent = 10;
        r.samples.push_back(s);
    }
    r.events = {LoadEvent(0, LoadEvent::Kind::info, "Início."),
                LoadEvent(6, LoadEvent::Kind::step, "Rampa: 2.000 conexões.")};
    r.peakDownloadMbps = 900;
    r.peakUploadMbps = 800;
    r.backgroundTargetRxMbps = 720;
    r.backgroundTargetTxMbps = 640;
    r.backgroundPercent = 80;
    r.referenceLatencyMs = 2;
    r.meanRxMbpsUnderLoad = 500;
    r.meanTxMbpsUnderLoad = 400;
    r.panelMode = LoadPanelMode::normal;
    r.idleEchoLossPercent = 0;
    r.downloadStats = LoadRateStats::make(r.samples, load::LoadStreamDirection::download, 720, 900);
    r.uploadStats = LoadRateStats::make(r.samples, load::LoadStreamDirection::upload, 640, 800);
    r.pathData = LoadPathData::make(r.samples, std::nullopt, r.settings.mode, true, true);
    PathMap map;
    map.date = r.date;
    map.probeName = "Sala";
    map.nodes = {{0, PathMap::NodeKind::mac, "Este computador", std::nullopt, std::nullopt, {}, false},
                 {1, PathMap::NodeKind::probe, "PC do Probe", "Sala", "10.0.0.3", {}, false}};
    map.segments = {{0, PathMap::Medium::cable, "Rede com fio", "1 Gbps", {}, Quality::good, std::nullopt, false}};
    map.toProbe = PathMap::Latency{20, 20, 0.2, 0.3, 0.5, 0.05};
    r.pathMap = map;
    return r;
}

// The same run with every optional field absent.
inline LoadRunSummary bareRun(std::int64_t secondsSinceEpoch = 1'767'225'600) {
    LoadRunSummary r;
    r.date = LoadRunSummary::Date(std::chrono::seconds(secondsSinceEpoch));
    r.duration = 3;
    r.endReason = LoadEndReason::time;
    return r;
}

}  // namespace kestrava::testing
