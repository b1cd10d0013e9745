#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// What the firewall does to the probe's incoming connections, as read by
// FirewallChecker, with one verdict and its texts for the user.
struct FirewallStatus {
    enum class Global { off, on, unknown };
    enum class AppRule { allowed, blocked, notListed, unknown };
    enum class Verdict { off, allowed, willAsk, blocked, blockAll, unknown };
    // The tool whose rules count here; none when no tool could tell.
    enum class Tool { none, firewalld, ufw, nftables, iptables };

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
    Tool tool = Tool::none;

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
    // The sentence that leads to the commands that open the port.
    static std::string allowPortAdvice(std::uint16_t port);
    // The terminal commands that open the port for TCP and UDP with that
    // tool, lasting past a reload; ufw's, firewalld's and nftables' when no
    // tool is known.
    static std::vector<std::string> allowPortCommands(std::uint16_t port, Tool tool);
    // The commands that show the rules of that tool (of each, when none is known).
    static std::vector<std::string> inspectCommands(Tool tool);
    // What the user can run for this status: none when nothing is to fix;
    // for a status that could not be read, how to look first.
    std::vector<std::string> commands(std::uint16_t port) const;
    // The status of a computer without any firewall tool.
    static FirewallStatus withoutFirewallTool(std::string appPath);

    static std::string_view rawValue(Global value) noexcept;
    static std::string_view rawValue(AppRule value) noexcept;
    static std::string_view rawValue(Verdict value) noexcept;

    friend bool operator==(const FirewallStatus&, const FirewallStatus&) = default;
};

}  // namespace kestrava
