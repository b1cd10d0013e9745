#pragma once
#include "Platform/Power/SleepInhibitor.hpp"

#include <memory>
#include <string>

namespace kestrava {

// An "idle:sleep" block lock of logind, asked for on the system bus. It holds
// nothing where there is no libsystemd, no system bus or no logind.
class LogindSleepInhibitor final : public SleepInhibitor {
public:
    explicit LogindSleepInhibitor(std::string who = "Kestrava") : who_(std::move(who)) {}
    std::unique_ptr<Token> begin(const std::string& reason) override;

    // The descriptor logind handed over, or -1 (blocks on the bus call).
    static int inhibit(const std::string& who, const std::string& why);

private:
    std::string who_;
};

}  // namespace kestrava
