#include "DesignSystem/Motion.hpp"

#include <atomic>

namespace kestrava {
namespace {
std::atomic<bool> animationsOn{true};
}
bool Motion::enabled() noexcept { return animationsOn.load(std::memory_order_relaxed); }
void Motion::setEnabled(bool on) noexcept { animationsOn.store(on, std::memory_order_relaxed); }
}  // namespace kestrava
