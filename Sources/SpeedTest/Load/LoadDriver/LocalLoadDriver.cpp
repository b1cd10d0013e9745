#include "SpeedTest/Load/LoadDriver/LocalLoadDriver.hpp"

namespace kestrava {

LocalLoadDriver::LocalLoadDriver(load::LoadEngineConfiguration configuration)
    : engine_(std::make_unique<load::LoadEngine>(std::move(configuration))) {}

void LocalLoadDriver::start() { engine_->start(); }

void LocalLoadDriver::apply(const load::LoadPlan& plan) { engine_->apply(plan); }

load::LoadSnapshot LocalLoadDriver::snapshot() { return engine_->snapshot(); }

void LocalLoadDriver::stop() { engine_->stop(); }

}  // namespace kestrava
