#include "Platform/ThreadName.hpp"

#include <pthread.h>

namespace kestrava {

namespace {
thread_local std::string tlsThreadName;
constexpr std::size_t kernelLimit = 15;
constexpr std::string_view productPrefix = "Kestrava.";
}  // namespace

std::string kernelThreadName(std::string_view fullName) {
    std::string_view rest = fullName;
    // The product word carries no information inside our own process.
    if (rest.starts_with(productPrefix) && rest.size() > productPrefix.size()) rest.remove_prefix(productPrefix.size());
    if (rest.size() <= kernelLimit) return std::string(rest);
    // Keep a short last segment (a reactor or stream index) and cut the head.
    auto dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view tail = rest.substr(dot);  // ".12"
        if (tail.size() <= 7) {
            std::string out(rest.substr(0, kernelLimit - tail.size()));
            out += tail;
            return out;
        }
    }
    return std::string(rest.substr(0, kernelLimit));
}

void setCurrentThreadName(std::string_view fullName) {
    tlsThreadName = std::string(fullName);
    pthread_setname_np(pthread_self(), kernelThreadName(fullName).c_str());
}

const std::string& currentThreadName() noexcept { return tlsThreadName; }

}  // namespace kestrava
