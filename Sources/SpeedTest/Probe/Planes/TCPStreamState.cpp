#include "SpeedTest/Probe/Planes/TCPStreamState.hpp"

namespace kestrava {

void TCPStreamState::record(const ProbeFailure& failure) {
    std::lock_guard lock(mutex_);
    errors_.push_back(failure);
}

void TCPStreamState::record(const std::exception& error) {
    if (auto* failure = dynamic_cast<const ProbeFailure*>(&error)) return record(*failure);
    record(ProbeFailure::socket(error.what()));
}

std::optional<ProbeFailure> TCPStreamState::first() const {
    std::lock_guard lock(mutex_);
    if (errors_.empty()) return std::nullopt;
    return errors_.front();
}

std::vector<ProbeFailure> TCPStreamState::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

}  // namespace kestrava
