#include "Platform/Log/SystemLog.hpp"

#include <mutex>
#include <syslog.h>

namespace kestrava {

namespace {

int priority(SystemLog::Type type) {
    switch (type) {
    case SystemLog::Type::info: return LOG_INFO;
    case SystemLog::Type::error: return LOG_ERR;
    case SystemLog::Type::debug: return LOG_DEBUG;
    }
    return LOG_INFO;
}

// openlog keeps the pointer it is given, so the identity must live for the
// rest of the process.
void openOnce(const std::string& identity) {
    static std::once_flag once;
    static std::string kept;
    std::call_once(once, [&] {
        kept = identity;
        openlog(kept.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
    });
}

}  // namespace

SystemLog::SystemLog(std::string identity, std::string category)
    : identity_(std::move(identity)), category_(std::move(category)) {}

void SystemLog::write(Type type, std::string_view message) {
    openOnce(identity_);
    syslog(priority(type), "%s: %.*s", category_.c_str(), static_cast<int>(message.size()), message.data());
}

}  // namespace kestrava
