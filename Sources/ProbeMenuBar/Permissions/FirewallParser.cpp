#include "ProbeMenuBar/Permissions/FirewallParser.hpp"

#include "ProbeMenuBar/Permissions/TextFolding.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <regex>
#include <set>

namespace kestrava {
using detail::TextFolding;

namespace {

template <std::size_t N>
bool has(std::string_view text, const std::array<std::string_view, N>& phrases) {
    return TextFolding::containsAny(text, phrases);
}

std::string_view trimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isDecimalInteger(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (s.empty()) return false;
    long long value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::optional<long long> FirewallParser::stateNumber(std::string_view text) {
    static const std::regex pattern(R"(\(\s*(State|Estado)\s*=\s*\d+\s*\))", std::regex::icase);
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, pattern)) return std::nullopt;
    std::string digits;
    for (char c : std::string_view(&*match[0].first, static_cast<std::size_t>(match[0].length())))
        if (c >= '0' && c <= '9') digits.push_back(c);
    long long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::pair<FirewallStatus::Global, std::optional<bool>> FirewallParser::globalState(std::string_view text) {
    using G = FirewallStatus::Global;
    if (auto n = stateNumber(text)) {
        if (*n == 0) return {G::off, std::nullopt};
        if (*n == 1) return {G::on, std::nullopt};
        return {G::on, true};
    }
    // "off" first, so that "desativado" is not read as "ativado".
    if (has(text, std::array<std::string_view, 4>{"disabled", "desativado", "desligado", "is off"}))
        return {G::off, std::nullopt};
    if (has(text, std::array<std::string_view, 4>{"enabled", "ativado", "ligado", "is on"}))
        return {G::on, std::nullopt};
    return {G::unknown, std::nullopt};
}

std::optional<bool> FirewallParser::blockAll(std::string_view text) {
    if (has(text, std::array<std::string_view, 2>{"unknown block all", "undefined block all"})) return std::nullopt;
    if (!has(text, std::array<std::string_view, 5>{"block all", "bloquear todas", "bloqueando todas", "bloqueio total",
                                                   "bloquear tudo"}))
        return std::nullopt;
    if (has(text, std::array<std::string_view, 3>{"disabled", "desativad", "desligad"})) return false;
    if (has(text, std::array<std::string_view, 6>{"enabled", "non-essential", "ativad", "ligad", "bloqueando todas",
                                                  "nao essenciais"}))
        return true;
    return std::nullopt;
}

std::optional<bool> FirewallParser::stealthMode(std::string_view text) {
    if (!has(text, std::array<std::string_view, 2>{"stealth", "furtivo"})) return std::nullopt;
    if (has(text, std::array<std::string_view, 5>{" is off", " off", "disabled", "desativado", "desligado"}))
        return false;
    if (has(text, std::array<std::string_view, 5>{" is on", " on", "enabled", "ativado", "ligado"})) return true;
    return std::nullopt;
}

std::vector<FirewallParser::ListedApp> FirewallParser::listApps(std::string_view text) {
    std::vector<ListedApp> apps;
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = trimSpacesAndTabs(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (line.empty()) continue;
        auto separator = line.find(" : ");
        if (separator != std::string_view::npos && isDecimalInteger(TextFolding::trimmed(line.substr(0, separator)))) {
            apps.push_back(ListedApp{std::string(TextFolding::trimmed(line.substr(separator + 3))), std::nullopt});
            continue;
        }
        if (line.front() == '(' && !apps.empty() && !apps.back().allowed) {
            if (has(line, std::array<std::string_view, 3>{"block", "bloquear", "bloqueado"}))
                apps.back().allowed = false;
            else if (has(line, std::array<std::string_view, 3>{"allow", "permitir", "permitido"}))
                apps.back().allowed = true;
        }
    }
    return apps;
}

std::string FirewallParser::standardized(std::string_view path) {
    std::string expanded(path);
    if (!expanded.empty() && expanded.front() == '~' && (expanded.size() == 1 || expanded[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home && *home) expanded = std::string(home) + expanded.substr(1);
    }
    if (expanded.empty()) return expanded;
    const bool absolute = expanded.front() == '/';
    std::vector<std::string_view> parts;
    std::string_view rest(expanded);
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (absolute) continue;
        }
        parts.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result.push_back('/');
        result.append(parts[i]);
    }
    if (result.empty() && !absolute) result = ".";
    while (result.size() >= 2 && result.back() == '/') result.pop_back();
    return result;
}

FirewallStatus::AppRule FirewallParser::appRule(std::string_view listAppsText, const std::vector<std::string>& paths) {
    std::set<std::string> wanted;
    for (const auto& p : paths) wanted.insert(standardized(p));
    auto apps = listApps(listAppsText);
    for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
        if (!wanted.count(standardized(it->path))) continue;
        if (!it->allowed) return FirewallStatus::AppRule::unknown;
        return *it->allowed ? FirewallStatus::AppRule::allowed : FirewallStatus::AppRule::blocked;
    }
    return FirewallStatus::AppRule::notListed;
}

}  // namespace kestrava
