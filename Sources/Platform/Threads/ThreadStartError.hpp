#pragma once
#include <stdexcept>
#include <string>

namespace kestrava {

// The system refused a new thread (out of threads or memory).
class ThreadStartError : public std::runtime_error {
public:
    ThreadStartError(const std::string& name, int code);
    int code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace kestrava
