#include "ProbeMenuBar/Permissions/FirewallChecker.hpp"

#include "Platform/Process/ProcessRunner.hpp"
#include "ProbeMenuBar/Permissions/FirewallParser.hpp"
#include "ProbeMenuBar/Permissions/FirewalldZone.hpp"
#include "ProbeMenuBar/Permissions/NftablesRuleset.hpp"
#include "ProbeMenuBar/Permissions/TextFolding.hpp"
#include "ProbeMenuBar/Permissions/UfwStatus.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrava {
using detail::TextFolding;

class FirewallChecker::Budget {
public:
    explicit Budget(std::chrono::milliseconds total) : end_(std::chrono::steady_clock::now() + total) {}
    std::chrono::milliseconds left() const {
        auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        return rest.count() > 0 ? rest : std::chrono::milliseconds{0};
    }

private:
    std::chrono::steady_clock::time_point end_;
};

namespace {

std::vector<std::string> with(std::vector<std::string> command, std::initializer_list<std::string> arguments) {
    command.insert(command.end(), arguments);
    return command;
}

bool available(const std::vector<std::string>& command) {
    return !command.empty() &&
           (command.front().find('/') == std::string::npos || ProcessRunner::isExecutableFile(command.front()));
}

// A source that is set and whose program file is not there. A wrapped
// command (a bare name first) is taken as present.
bool missing(const std::vector<std::string>& command) {
    return !command.empty() && command.front().find('/') != std::string::npos &&
           !ProcessRunner::isExecutableFile(command.front());
}

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

FirewallStatus status(const FirewallReading& reading, const std::vector<std::string>& paths,
                      FirewallStatus::Tool tool) {
    FirewallStatus result{reading.global, reading.blockAll, std::nullopt, reading.app,
                          paths.empty() ? std::string() : paths.front()};
    result.tool = tool;
    return result;
}

}  // namespace

std::vector<std::string> FirewallChecker::appPaths(const std::string& executable) {
    if (executable.empty()) return {};
    std::vector<std::string> paths{executable};
    auto folder = std::filesystem::path(executable).parent_path().string();
    if (!folder.empty() && folder != executable) paths.push_back(folder);
    return paths;
}

std::string FirewallChecker::currentExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::optional<std::string> FirewallChecker::run(const std::vector<std::string>& arguments, Budget& budget,
                                                const Tools& tools) {
    auto left = budget.left();
    if (left.count() <= 0) return std::nullopt;
    ProcessRunner::Options options;
    options.deadline = std::min(left, tools.runDeadline);
    auto result = ProcessRunner::run(arguments, options);
    if (!result.launched()) return std::nullopt;
    // Whatever the tool printed counts, also when it was cut off.
    auto text = TextFolding::validUTF8(result.output);
    auto trimmed = TextFolding::trimmed(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

FirewallStatus FirewallChecker::checkApplicationFirewall(const std::vector<std::string>& paths, const Tools& tools) {
    FirewallStatus unknown{FirewallStatus::Global::unknown, std::nullopt, std::nullopt,
                           FirewallStatus::AppRule::unknown, paths.empty() ? std::string() : paths.front()};
    if (!ProcessRunner::isExecutableFile(tools.applicationFirewall)) return unknown;
    Budget budget(tools.budget);
    const std::string& tool = tools.applicationFirewall;
    auto global = run({tool, "--getglobalstate"}, budget, tools);
    if (!global) return unknown;
    auto list = run({tool, "--listapps"}, budget, tools);
    auto blockAllText = run({tool, "--getblockall"}, budget, tools);
    auto stealthText = run({tool, "--getstealthmode"}, budget, tools);
    auto [state, blockAllFromState] = FirewallParser::globalState(*global);
    FirewallStatus result = unknown;
    result.global = state;
    if (blockAllFromState)
        result.blockAll = blockAllFromState;
    else if (blockAllText)
        result.blockAll = FirewallParser::blockAll(*blockAllText);
    result.app = list ? FirewallParser::appRule(*list, paths) : FirewallStatus::AppRule::unknown;
    if (stealthText) result.stealthMode = FirewallParser::stealthMode(*stealthText);
    return result;
}

FirewallStatus FirewallChecker::check(const std::vector<std::string>& paths, std::uint16_t port, const Tools& tools) {
    if (ProcessRunner::isExecutableFile(tools.applicationFirewall)) return checkApplicationFirewall(paths, tools);

    if (missing(tools.firewallCmd) && missing(tools.ufw) && missing(tools.nft) && missing(tools.iptables))
        return FirewallStatus::withoutFirewallTool(paths.empty() ? std::string() : paths.front());

    Budget budget(tools.budget);
    bool someFrontEndIsOff = false;

    if (available(tools.firewallCmd)) {
        auto state = run(with(tools.firewallCmd, {"--state"}), budget, tools);
        auto running = state ? FirewalldZone::isRunning(*state) : std::nullopt;
        if (running == false) someFrontEndIsOff = true;
        if (running == true) {
            FirewallReading reading;
            reading.global = FirewallStatus::Global::on;
            if (auto panic = run(with(tools.firewallCmd, {"--query-panic"}), budget, tools))
                reading.blockAll = FirewalldZone::panic(*panic);
            if (auto zone = run(with(tools.firewallCmd, {"--list-all"}), budget, tools))
                reading.app = FirewalldZone::appRule(*zone, port);
            return status(reading, paths, FirewallStatus::Tool::firewalld);
        }
    }

    if (available(tools.ufw)) {
        std::optional<FirewallReading> reading;
        if (auto text = run(with(tools.ufw, {"status", "verbose"}), budget, tools))
            reading = UfwStatus::parse(*text, port);
        if (!reading || reading->global == FirewallStatus::Global::unknown) {
            // Only root may ask ufw; its switch is readable by everyone.
            if (auto configuration = readSmallFile(tools.ufwConfiguration))
                reading = UfwStatus::parseConfiguration(*configuration);
        }
        if (reading && reading->global == FirewallStatus::Global::on)
            return status(*reading, paths, FirewallStatus::Tool::ufw);
        if (reading && reading->global == FirewallStatus::Global::off) someFrontEndIsOff = true;
    }

    if (available(tools.nft)) {
        ProcessRunner::Options options;
        options.deadline = std::min(budget.left(), tools.runDeadline);
        if (options.deadline.count() > 0) {
            auto result = ProcessRunner::run(with(tools.nft, {"list", "ruleset"}), options);
            // An empty ruleset is a readable answer: nothing filters.
            if (result.exitedCleanly())
                return status(NftablesRuleset::parse(TextFolding::validUTF8(result.output), port), paths,
                              FirewallStatus::Tool::nftables);
        }
    }

    FirewallReading reading;
    if (someFrontEndIsOff) reading.global = FirewallStatus::Global::off;
    // Unread: the advice goes to the first tool this computer has.
    using Tool = FirewallStatus::Tool;
    Tool tool = Tool::none;
    if (!missing(tools.firewallCmd) && available(tools.firewallCmd))
        tool = Tool::firewalld;
    else if (!missing(tools.ufw) && available(tools.ufw))
        tool = Tool::ufw;
    else if (!missing(tools.nft) && available(tools.nft))
        tool = Tool::nftables;
    else if (!missing(tools.iptables) && available(tools.iptables))
        tool = Tool::iptables;
    return status(reading, paths, tool);
}

}  // namespace kestrava
