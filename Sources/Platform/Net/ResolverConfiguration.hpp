#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// The DNS servers the system resolver uses: resolv.conf for the whole system
// and, where systemd-resolved runs, its per-link state files. Server texts are
// returned as written (IPv6 ones included); callers keep what they can parse.
class ResolverConfiguration {
public:
    struct Paths {
        std::filesystem::path resolvConf = "/etc/resolv.conf";
        // resolved's list of the real upstream servers, behind its 127.0.0.53 stub.
        std::filesystem::path resolvedUpstream = "/run/systemd/resolve/resolv.conf";
        // One file per interface index.
        std::filesystem::path resolvedLinks = "/run/systemd/resolve/netif";
    };

    ResolverConfiguration() = default;
    explicit ResolverConfiguration(Paths paths) : paths_(std::move(paths)) {}

    // The system-wide servers; when resolv.conf names only resolved's local
    // stub and the upstream list exists, the upstream list.
    std::vector<std::string> globalServers() const;
    // Per interface index, the servers resolved keeps for that link.
    std::map<std::uint32_t, std::vector<std::string>> linkServers() const;

    // "nameserver" lines, in order.
    static std::vector<std::string> parseResolvConf(std::string_view text);
    // The "DNS=" line of a resolved link file, each entry without its port,
    // interface or server-name decoration ("1.1.1.1:853#one.one" → "1.1.1.1").
    static std::vector<std::string> parseResolvedLink(std::string_view text);

private:
    Paths paths_;
};

}  // namespace kestrava
