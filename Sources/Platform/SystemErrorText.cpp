#include "Platform/SystemErrorText.hpp"

#include <cstring>

namespace kestrava {

std::string systemErrorText(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace kestrava
