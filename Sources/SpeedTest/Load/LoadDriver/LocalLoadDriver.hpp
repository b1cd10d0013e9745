#pragma once
#include <memory>

#include "LoadEngine/Engine/LoadEngine.hpp"
#include "SpeedTest/Load/LoadDriver/LoadDriver.hpp"

namespace kestrava {

// The load engine of this computer behind the driver interface.
class LocalLoadDriver final : public LoadDriver {
public:
    // Throws LoadEngineError as the engine does.
    explicit LocalLoadDriver(load::LoadEngineConfiguration configuration);

    void start() override;
    void apply(const load::LoadPlan& plan) override;
    load::LoadSnapshot snapshot() override;
    void stop() override;
    std::optional<double> originCPU() const override { return std::nullopt; }

    load::LoadEngine& engine() noexcept { return *engine_; }

private:
    std::unique_ptr<load::LoadEngine> engine_;
};

}  // namespace kestrava
