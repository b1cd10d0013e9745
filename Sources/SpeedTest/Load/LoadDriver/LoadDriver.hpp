#pragma once
#include <optional>

#include "LoadEngine/Types/LoadPlan.hpp"
#include "LoadEngine/Types/LoadSnapshot.hpp"

namespace kestrava {

// The one interface through which a load run commands its generator, on this
// computer or on an origin probe. No member throws; snapshot() and stop() may
// wait (call them off the main thread).
class LoadDriver {
public:
    virtual ~LoadDriver() = default;
    LoadDriver() = default;
    LoadDriver(const LoadDriver&) = delete;
    LoadDriver& operator=(const LoadDriver&) = delete;

    virtual void start() = 0;
    virtual void apply(const load::LoadPlan& plan) = 0;
    virtual load::LoadSnapshot snapshot() = 0;
    virtual void stop() = 0;
    // The origin probe's CPU load in percent; absent for a local generator.
    virtual std::optional<double> originCPU() const = 0;
};

}  // namespace kestrava
