#pragma once
#include "SpeedTest/Engine/Measurement/ProbeDiagnosis.hpp"
#include "SpeedTest/Engine/Measurement/SpeedPhase.hpp"
#include "SpeedTest/Engine/Measurement/SpeedProgress.hpp"
#include "SpeedTest/Engine/Measurement/UDPLiveProgress.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <string>
#include <utility>
#include <variant>

namespace kestrava {

// One event of a running speed test, from an engine to its observer. Plain
// values, never stored; the cases keep their order.
class SpeedEvent {
public:
    struct Status {
        std::string text;  // replaces the previous status sentence
    };
    struct PhaseChange {
        SpeedPhase phase;
    };
    struct TransferDone {
        SpeedDirection direction;
        SpeedTestResult::Transfer transfer;
    };
    struct Warning {
        std::string text;
    };
    struct ProbeCPU {
        double percent;
    };
    using Value =
        std::variant<Status, PhaseChange, SpeedProgress, SpeedTestResult::IdleLatency, TransferDone,
                     SpeedTestResult::InternetInfo, SpeedTestResult::LANInfo, Warning, SpeedTestResult::ProbeInfo,
                     ProbeCPU, UDPLiveProgress, SpeedTestResult::UDPQuality, ProbeDiagnosis>;

    SpeedEvent(Value value) : value_(std::move(value)) {}

    static SpeedEvent status(std::string text) { return Value(Status{std::move(text)}); }
    static SpeedEvent phase(SpeedPhase phase) { return Value(PhaseChange{phase}); }
    static SpeedEvent progress(SpeedProgress progress) { return Value(std::move(progress)); }
    static SpeedEvent idleLatency(SpeedTestResult::IdleLatency latency) { return Value(std::move(latency)); }
    static SpeedEvent transfer(SpeedDirection direction, SpeedTestResult::Transfer transfer) {
        return Value(TransferDone{direction, std::move(transfer)});
    }
    static SpeedEvent internetInfo(SpeedTestResult::InternetInfo info) { return Value(std::move(info)); }
    static SpeedEvent lanInfo(SpeedTestResult::LANInfo info) { return Value(std::move(info)); }
    static SpeedEvent warning(std::string text) { return Value(Warning{std::move(text)}); }
    static SpeedEvent probeInfo(SpeedTestResult::ProbeInfo info) { return Value(std::move(info)); }
    static SpeedEvent probeCPU(double percent) { return Value(ProbeCPU{percent}); }
    static SpeedEvent udpProgress(UDPLiveProgress progress) { return Value(std::move(progress)); }
    static SpeedEvent udpResult(SpeedTestResult::UDPQuality quality) { return Value(std::move(quality)); }
    static SpeedEvent diagnosis(ProbeDiagnosis diagnosis) { return Value(std::move(diagnosis)); }

    const Value& value() const noexcept { return value_; }
    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value_);
    }

private:
    Value value_;
};

}  // namespace kestrava
