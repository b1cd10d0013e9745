#pragma once
#include <string>
#include <string_view>

namespace kestrava {

// The system log under one identity, with a category that heads every message
// ("servidor: ..."). Stands in for the unified log: lines go to syslog, which
// journald keeps. Thread-safe. Subclass it to watch what is sent (tests).
class SystemLog {
public:
    enum class Type { info, error, debug };

    // The identity is process-wide in syslog: the first log opened sets it.
    SystemLog(std::string identity, std::string category);
    virtual ~SystemLog() = default;
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    const std::string& identity() const noexcept { return identity_; }
    const std::string& category() const noexcept { return category_; }

    // The message is sent as data (never as a format string).
    virtual void write(Type type, std::string_view message);

private:
    std::string identity_;
    std::string category_;
};

}  // namespace kestrava
