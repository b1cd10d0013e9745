#include "ProbeMenuBar/Permissions/NftablesRuleset.hpp"

#include "ProbeMenuBar/Permissions/PortSet.hpp"
#include "ProbeMenuBar/Permissions/TextFolding.hpp"

#include <optional>

namespace kestrava {
using detail::TextFolding;

namespace {

using AppRule = FirewallStatus::AppRule;

// Quoted texts emptied (comments, interface names), then words, with an
// inline set "{ 22, 80 }" kept as one word "{22,80}".
std::vector<std::string> tokens(std::string_view line) {
    std::string plain;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            plain.push_back('"');
            continue;
        }
        if (!quoted) plain.push_back(c);
    }
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < plain.size()) {
        while (i < plain.size() && (plain[i] == ' ' || plain[i] == '\t')) ++i;
        if (i >= plain.size()) break;
        if (plain[i] == '{') {
            std::string set = "{";
            ++i;
            while (i < plain.size() && plain[i] != '}') {
                if (plain[i] != ' ' && plain[i] != '\t') set.push_back(plain[i]);
                ++i;
            }
            set.push_back('}');
            if (i < plain.size()) ++i;
            out.push_back(set);
            continue;
        }
        std::size_t start = i;
        while (i < plain.size() && plain[i] != ' ' && plain[i] != '\t') ++i;
        out.emplace_back(plain.substr(start, i - start));
    }
    return out;
}

bool matchesValue(const std::string& value, std::uint16_t port) {
    if (value.size() >= 2 && value.front() == '{')
        return PortSet::contains(value.substr(1, value.size() - 2), port, '-');
    return PortSet::containsElement(value, port, '-');
}

bool protocolIn(const std::string& value, std::string_view protocol) {
    std::string_view number = protocol == "tcp" ? "6" : "17";
    std::string_view v = value;
    if (v.size() >= 2 && v.front() == '{') v = v.substr(1, v.size() - 2);
    while (!v.empty()) {
        auto comma = v.find(',');
        auto item = v.substr(0, comma);
        if (item == protocol || item == number) return true;
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
    }
    return false;
}

enum class Effect { accept, drop, jump, none };

struct RuleMeaning {
    Effect effect = Effect::none;
    // The rule applies to a new connection of this transport on this port;
    // nothing when its conditions cannot be read with certainty.
    std::optional<bool> applies;
};

RuleMeaning meaning(const std::string& rule, std::uint16_t port, std::string_view protocol) {
    auto w = tokens(rule);
    RuleMeaning result;
    std::size_t verdictAt = w.size();
    for (std::size_t i = 0; i < w.size(); ++i) {
        const auto& t = w[i];
        if (t == "accept")
            result.effect = Effect::accept;
        else if (t == "drop" || t == "reject")
            result.effect = Effect::drop;
        else if (t == "jump" || t == "goto" || t == "queue" || t == "return")
            result.effect = Effect::jump;
        else
            continue;
        verdictAt = i;
        break;
    }
    if (result.effect == Effect::none) return result;

    bool applies = true;
    bool readable = true;
    std::optional<std::string> portValue;
    std::optional<std::string> protocolOfPort;  // "tcp" / "udp" / "th"
    std::optional<std::string> protocolValue;
    for (std::size_t i = 0; i < verdictAt && readable;) {
        const auto& t = w[i];
        auto next = [&](std::size_t k) -> const std::string* { return i + k < verdictAt ? &w[i + k] : nullptr; };
        if (t == "counter") {
            i += (next(1) && *next(1) == "packets") ? 5 : 1;
        } else if (t == "log") {
            ++i;
            while (next(0) &&
                   (*next(0) == "prefix" || *next(0) == "level" || *next(0) == "flags" || *next(0) == "group"))
                i += 2;
        } else if ((t == "tcp" || t == "udp" || t == "th") && next(1) && *next(1) == "dport" && next(2)) {
            if (*next(2) == "!=" || next(2)->front() == '@') {
                readable = false;
                break;
            }
            protocolOfPort = t;
            portValue = *next(2);
            i += 3;
        } else if ((t == "meta" && next(1) && *next(1) == "l4proto" && next(2)) ||
                   (t == "ip" && next(1) && *next(1) == "protocol" && next(2))) {
            if (*next(2) == "!=" || next(2)->front() == '@') {
                readable = false;
                break;
            }
            protocolValue = *next(2);
            i += 3;
        } else if (t == "\"\"") {
            ++i;
        } else {
            readable = false;
        }
    }
    if (!readable) return result;
    if (protocolOfPort && *protocolOfPort != "th" && *protocolOfPort != protocol) applies = false;
    if (protocolValue && !protocolIn(*protocolValue, protocol)) applies = false;
    if (portValue && !matchesValue(*portValue, port)) applies = false;
    result.applies = applies;
    return result;
}

}  // namespace

std::vector<NftablesRuleset::Chain> NftablesRuleset::inputChains(std::string_view ruleset) {
    std::vector<Chain> chains;
    int depth = 0;
    std::string family, table;
    std::optional<Chain> chain;
    int chainDepth = -1;
    bool chainHeaderSeen = false;
    while (!ruleset.empty()) {
        auto nl = ruleset.find('\n');
        std::string_view line = TextFolding::trimmed(ruleset.substr(0, nl));
        ruleset = nl == std::string_view::npos ? std::string_view{} : ruleset.substr(nl + 1);
        int opens = 0, closes = 0;
        bool quoted = false;
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == '{')
                ++opens;
            else if (!quoted && c == '}')
                ++closes;
        }
        auto w = tokens(line);
        if (depth == 0 && w.size() >= 3 && w[0] == "table") {
            family = w[1];
            table = w[2];
        } else if (depth == 1 && w.size() >= 2 && w[0] == "chain" && line.ends_with("{")) {
            chain = Chain{family, table, w[1], false, {}};
            chainDepth = depth + 1;
            chainHeaderSeen = false;
        } else if (chain && depth == chainDepth && opens == closes && !line.empty()) {
            if (!chainHeaderSeen && line.starts_with("type ")) {
                chainHeaderSeen = true;
                // "type filter hook input priority filter; policy drop;"
                bool input = line.find(" hook input ") != std::string_view::npos && line.starts_with("type filter ");
                if (!input)
                    chain.reset();
                else
                    chain->dropsByPolicy = line.find("policy drop") != std::string_view::npos;
            } else if (line != "}") {
                chain->rules.emplace_back(line);
            }
        }
        depth += opens - closes;
        if (chain && depth < chainDepth) {
            if (chainHeaderSeen && (chain->family == "ip" || chain->family == "inet")) chains.push_back(*chain);
            chain.reset();
            chainDepth = -1;
        }
        if (depth < 0) depth = 0;
    }
    return chains;
}

FirewallStatus::AppRule NftablesRuleset::decide(const Chain& chain, std::uint16_t port, std::string_view protocol) {
    for (const auto& rule : chain.rules) {
        auto m = meaning(rule, port, protocol);
        if (m.effect == Effect::none) continue;
        if (m.effect == Effect::jump) {
            // Only a jump that surely does not apply may be passed over.
            if (m.applies == false) continue;
            return AppRule::unknown;
        }
        if (!m.applies || !*m.applies) continue;
        return m.effect == Effect::accept ? AppRule::allowed : AppRule::blocked;
    }
    return chain.dropsByPolicy ? AppRule::blocked : AppRule::allowed;
}

FirewallReading NftablesRuleset::parse(std::string_view ruleset, std::uint16_t port) {
    FirewallReading reading;
    auto chains = inputChains(ruleset);
    bool filters = false;
    for (const auto& chain : chains) {
        if (chain.dropsByPolicy) filters = true;
        for (const auto& rule : chain.rules)
            for (const auto& t : tokens(rule))
                if (t == "drop" || t == "reject") filters = true;
    }
    if (!filters) {
        reading.global = FirewallStatus::Global::off;
        return reading;
    }
    reading.global = FirewallStatus::Global::on;
    auto across = [&](std::string_view protocol) {
        // A new connection passes every input chain, each in its turn.
        AppRule all = AppRule::allowed;
        for (const auto& chain : chains) {
            AppRule r = decide(chain, port, protocol);
            if (r == AppRule::blocked) return AppRule::blocked;
            if (r == AppRule::unknown) all = AppRule::unknown;
        }
        return all;
    };
    reading.app = FirewallReading::combine(across("tcp"), across("udp"));
    return reading;
}

}  // namespace kestrava
