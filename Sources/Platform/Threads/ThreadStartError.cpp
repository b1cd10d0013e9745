#include "Platform/Threads/ThreadStartError.hpp"

#include "Platform/SystemErrorText.hpp"

#include <cstring>

namespace kestrava {

ThreadStartError::ThreadStartError(const std::string& name, int code)
    : std::runtime_error("Não foi possível criar a thread " + name + ": " + systemErrorText(code) + " (" +
                         std::to_string(code) + ")."),
      code_(code) {}

}  // namespace kestrava
