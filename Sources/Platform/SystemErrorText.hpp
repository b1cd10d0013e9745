#pragma once
#include <string>

namespace kestrava {

// The system's text for an errno value, as strerror gives it, but safe to
// call from any thread (strerror may share one buffer between threads).
std::string systemErrorText(int code);

}  // namespace kestrava
