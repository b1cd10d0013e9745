#pragma once
#include "ProbeMenuBar/Permissions/FirewallStatus.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// Finds out what the firewall does to the probe's port. Where the system has
// the application-firewall tool it is asked, one argument at a time, and its
// texts read by FirewallParser. Linux has none: the check then reads the
// front end that is active and readable, in this order: firewalld (through
// firewall-cmd), ufw ("ufw status verbose", or its configuration file when
// that is all a user may read) and the nftables ruleset. Blocking: every tool
// runs through ProcessRunner within one budget, so a tool that hangs gives
// the unknown status within about 3 s. When none of firewalld, ufw, nft and
// iptables is installed the status says so (nothing filters). Never throws.
struct FirewallChecker {
    FirewallChecker() = delete;

    // Where the tools are; tests point them at scripts or wrap them (a
    // network namespace). Each is an argument list to which the tool's own
    // arguments are appended; an empty list skips that source.
    struct Tools {
        std::string applicationFirewall = "/usr/libexec/ApplicationFirewall/socketfilterfw";
        std::vector<std::string> firewallCmd{"/usr/bin/firewall-cmd"};
        std::vector<std::string> ufw{"/usr/sbin/ufw"};
        std::string ufwConfiguration = "/etc/ufw/ufw.conf";
        std::vector<std::string> nft{"/usr/sbin/nft"};
        // Never run (it needs root to read anything); only whether it is there.
        std::vector<std::string> iptables{"/usr/sbin/iptables"};
        // For the whole check; each tool gets at most runDeadline of it.
        std::chrono::milliseconds budget{3000};
        std::chrono::milliseconds runDeadline{2000};

        static Tools system() { return Tools{}; }
    };

    // The application's own paths: the executable, then the folder it lies in.
    static std::vector<std::string> appPaths(const std::string& executable);
    // The path of the running executable (/proc/self/exe), "" when unreadable.
    static std::string currentExecutable();

    static FirewallStatus check(const std::vector<std::string>& paths, std::uint16_t port,
                                const Tools& tools = Tools::system());

    // The step of the check that reads the application-firewall tool.
    static FirewallStatus checkApplicationFirewall(const std::vector<std::string>& paths, const Tools& tools);

private:
    class Budget;
    static std::optional<std::string> run(const std::vector<std::string>& arguments, Budget& budget,
                                          const Tools& tools);
};

}  // namespace kestrava
