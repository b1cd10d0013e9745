#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// What the firewall does to the probe's incoming connections, as read by
// FirewallChecker, with one verdict and its texts for the user.
struct FirewallStatus {
    enum class Global { off, on, unknown };
    enum class AppRule { allowed, blocked, notListed, unknown };
    enum class Verdict { off, allowed, willAsk, blocked, blockAll, unknown };

    Global global = Global::unknown;
    // Everything incoming is refused; absent when the reading does not tell.
    std::optional<bool> blockAll;
    // Kept for the record; it never changes the verdict.
    std::optional<bool> stealthMode;
    AppRule app = AppRule::unknown;
    // The first of the application's own paths, "" when there is none.
    std::string appPath;
    // None of the firewall tools is installed: nothing filters, unless a
    // program we do not know of does. Read as off.
    bool noFirewallTool = false;

    Verdict verdict() const noexcept;
    std::string title() const;
    std::string message() const;

    static bool isOK(Verdict verdict) noexcept { return verdict == Verdict::off || verdict == Verdict::allowed; }
    static bool isProblem(Verdict verdict) noexcept {
        return verdict == Verdict::blocked || verdict == Verdict::blockAll;
    }
    // Where the user changes the firewall's rules; quoted by the unknown
    // message.
    static const std::string& settingsPath();
    // What opens the probe's port on a Linux firewall, TCP and UDP.
    static std::string allowPortAdvice(std::uint16_t port);
    // The status of a computer without any firewall tool.
    static FirewallStatus withoutFirewallTool(std::string appPath);

    static std::string_view rawValue(Global value) noexcept;
    static std::string_view rawValue(AppRule value) noexcept;
    static std::string_view rawValue(Verdict value) noexcept;

    friend bool operator==(const FirewallStatus&, const FirewallStatus&) = default;
};

}  // namespace kestrava
