#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "ProbeServer/Server/Load/LoadState.hpp"
#include "ProbeServer/Server/SessionTestHandler.hpp"
#include "ProbeServer/Status/ProbeLoadEndReason.hpp"
#include "ProbeServer/Status/ProbeTestRecord.hpp"

namespace kestrava {

class ControlSession;

namespace detail {

// The load test ("Bombardeio") of one control session: "load" creates the
// run that the reactors admit connections into and answers with the
// connection limit; every 0.5 s the session sends "loadStats"; the client's
// "stop", its silence, the time limit, the probe's stop or the end of the
// session end the run with "loadResult" (unless the session is gone) and a
// record. All on the session's thread.
class LoadTestHandler : public SessionTestHandler {
public:
    explicit LoadTestHandler(ControlSession& session);
    ~LoadTestHandler() override;

    std::optional<bool> onRequest(const ProbeRequest& request) override;
    std::optional<bool> onEvent(const SessionEvent& event) override;
    UptimeInstant nextDeadline(UptimeInstant now) override;
    bool onTimers(UptimeInstant now) override;
    bool onStop() override;
    void cleanup() override;

    bool onLoad(double maxSeconds);
    bool loadTimers(LoadState& state, UptimeInstant now);
    bool finishLoad(LoadState& state, ProbeLoadEndReason reason, bool sendResult);

    // The record of a finished run (exposed for tests).
    static ProbeTestRecord record(const std::string& peer, const std::optional<std::string>& client,
                                  ProbeLoadEndReason reason, double seconds, const LoadCounters& counters,
                                  std::optional<std::pair<double, double>> cpu, std::optional<double> memoryMaxMB);

private:
    void info(const std::string& message) const;
    void warning(const std::string& message) const;

    ControlSession& session_;
    std::shared_ptr<LoadState> state_;
};

}  // namespace detail

}  // namespace kestrava
