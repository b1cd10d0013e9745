#pragma once
#include <string>
#include <system_error>

namespace kestrava {

// The user's text for an errno value: Portuguese for the errors a user can act
// on (descriptors exhausted, disk full, permission, address in use), the
// system's own text otherwise. Safe to call from any thread (strerror may
// share one buffer between threads).
std::string systemErrorText(int code);

// The errno category whose messages are systemErrorText's; its codes compare
// equal to std::generic_category's.
const std::error_category& systemErrorCategory() noexcept;

}  // namespace kestrava
