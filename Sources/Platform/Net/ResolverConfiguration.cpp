#include "Platform/Net/ResolverConfiguration.hpp"

#include "Platform/Host/TextFile.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace kestrava {

namespace {
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool isStub(const std::string& s) { return s == "127.0.0.53" || s == "127.0.0.54"; }

std::string bareServer(std::string_view entry) {
    if (auto hash = entry.find('#'); hash != std::string_view::npos) entry = entry.substr(0, hash);
    if (auto percent = entry.find('%'); percent != std::string_view::npos) entry = entry.substr(0, percent);
    if (!entry.empty() && entry.front() == '[') {
        // [v6]:port
        auto close = entry.find(']');
        return std::string(entry.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    // An IPv4 entry carries at most one colon, before its port.
    if (std::count(entry.begin(), entry.end(), ':') == 1) entry = entry.substr(0, entry.find(':'));
    return std::string(entry);
}
}  // namespace

std::vector<std::string> ResolverConfiguration::parseResolvConf(std::string_view text) {
    std::vector<std::string> servers;
    TextFile::forEachLine(text, [&](std::string_view line) {
        auto w = words(line);
        if (w.size() >= 2 && w[0] == "nameserver") servers.emplace_back(w[1]);
    });
    return servers;
}

std::vector<std::string> ResolverConfiguration::parseResolvedLink(std::string_view text) {
    std::vector<std::string> servers;
    TextFile::forEachLine(text, [&](std::string_view line) {
        if (!line.starts_with("DNS=")) return;
        for (auto entry : words(line.substr(4))) {
            auto server = bareServer(entry);
            if (!server.empty()) servers.push_back(std::move(server));
        }
    });
    return servers;
}

std::vector<std::string> ResolverConfiguration::globalServers() const {
    auto servers = parseResolvConf(TextFile::read(paths_.resolvConf).value_or(""));
    if (!servers.empty() && std::all_of(servers.begin(), servers.end(), isStub)) {
        auto upstream = parseResolvConf(TextFile::read(paths_.resolvedUpstream).value_or(""));
        if (!upstream.empty()) return upstream;
    }
    return servers;
}

std::map<std::uint32_t, std::vector<std::string>> ResolverConfiguration::linkServers() const {
    std::map<std::uint32_t, std::vector<std::string>> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(paths_.resolvedLinks, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::uint32_t index = 0;
        auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), index);
        if (err != std::errc{} || ptr != name.data() + name.size() || index == 0) continue;
        auto text = TextFile::read(it->path());
        if (!text) continue;
        auto servers = parseResolvedLink(*text);
        if (!servers.empty()) out[index] = std::move(servers);
    }
    return out;
}

}  // namespace kestrava
