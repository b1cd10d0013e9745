#pragma once
#include <string>
#include <system_error>

namespace kestrava {

// The user's text for an errno value: a short Portuguese phrase for the common
// errors of files, resources and the network, the system's own text otherwise.
// Safe to call from any thread (strerror may share one buffer between threads).
std::string systemErrorText(int code);

// As systemErrorText, but a code without a Portuguese phrase is followed by its
// number, "Bad file descriptor (9)", so the English text can still be looked up.
std::string systemErrorDetail(int code);

// The errno category whose messages are systemErrorText's; its codes compare
// equal to std::generic_category's.
const std::error_category& systemErrorCategory() noexcept;

}  // namespace kestrava
