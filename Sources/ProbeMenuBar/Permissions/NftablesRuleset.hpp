#pragma once
#include "ProbeMenuBar/Permissions/FirewallReading.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// Reads the text of "nft list ruleset" (root only) for what happens to a new
// incoming connection on one port. Only what can be read with certainty
// decides: the filter chains on the input hook of the ip and inet tables,
// rules that match on nothing but the transport and destination port (or on
// nothing at all), and the chain's policy. A jump to another chain before
// the deciding rule makes the answer unknown.
struct NftablesRuleset {
    NftablesRuleset() = delete;

    struct Chain {
        std::string family;
        std::string table;
        std::string name;
        bool dropsByPolicy = false;
        std::vector<std::string> rules;
    };

    // The input-hook base chains, in the order listed.
    static std::vector<Chain> inputChains(std::string_view ruleset);
    // off when no input chain filters (all accept, no drop or reject rule).
    static FirewallReading parse(std::string_view ruleset, std::uint16_t port);
    // One chain's answer for a new connection of that transport.
    static FirewallStatus::AppRule decide(const Chain& chain, std::uint16_t port, std::string_view protocol);
};

}  // namespace kestrava
