#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Base/ProbePort.hpp"

namespace kestrava {

// A failed probe test as the user reads it: a title naming the probe and the
// symptom, a message saying what to do. Thrown by the probe engine.
class ProbeProblem : public std::exception {
public:
    enum class Kind { notRunning, noResponse, tcpBlocked, unreachable, busy, incompatible, other };

    ProbeProblem(Kind kind, std::string title, std::string message);

    // An error already a ProbeProblem comes back unchanged; the address is
    // shown as given ("192.168.1.20:47474"), the advice names the port tried.
    static ProbeProblem from(const std::exception_ptr& error, const std::string& address,
                             const std::optional<std::string>& name, std::uint16_t port = probePort);
    static ProbeProblem from(const std::exception& error, const std::string& address,
                             const std::optional<std::string>& name, std::uint16_t port = probePort);

    Kind kind() const noexcept { return kind_; }
    const std::string& title() const noexcept { return title_; }
    const std::string& message() const noexcept { return message_; }
    // The screens offer the probe's setup instructions for these.
    bool suggestsSetup() const noexcept { return kind_ == Kind::notRunning || kind_ == Kind::noResponse; }

    // Title, ". " and message.
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const ProbeProblem& a, const ProbeProblem& b) {
        return a.kind_ == b.kind_ && a.title_ == b.title_ && a.message_ == b.message_;
    }

private:
    Kind kind_;
    std::string title_;
    std::string message_;
    std::string description_;
};

std::string_view rawValue(ProbeProblem::Kind kind);
// Exactly one of the raw values.
std::optional<ProbeProblem::Kind> probeProblemKind(std::string_view text);

// Texts for a probe whose port the firewall of its own computer blocks,
// worded for a Windows probe (also when the system is unknown) or any other.
struct ProbeFirewallAdvice {
    ProbeFirewallAdvice() = delete;

    enum class Port { tcp, udp };

    struct Text {
        std::string title;
        std::string message;
        friend bool operator==(const Text&, const Text&) = default;
    };

    static Text blocked(Port port, const std::optional<std::string>& os, std::uint16_t number = probePort);
    // Title, ": " and message.
    static std::string sentence(Port port, const std::optional<std::string>& os, std::uint16_t number = probePort);
};

std::string_view rawValue(ProbeFirewallAdvice::Port port);
std::optional<ProbeFirewallAdvice::Port> firewallPort(std::string_view text);

}  // namespace kestrava
