#pragma once
#include <string>
#include <string_view>

namespace kestrava {

// The kernel keeps 15 bytes of a thread's name. The full dotted name
// ("Kestrava.probe.reactor.3") stays available to logs through
// currentThreadName(); the kernel gets kernelThreadName() of it.
std::string kernelThreadName(std::string_view fullName);

// Names the calling thread: the full name for logs, the short one for the kernel.
void setCurrentThreadName(std::string_view fullName);

// The full name given to the calling thread, or "" when it has none.
const std::string& currentThreadName() noexcept;

}  // namespace kestrava
