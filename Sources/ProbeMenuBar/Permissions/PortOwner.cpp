#include "ProbeMenuBar/Permissions/PortOwner.hpp"

#include "Platform/Process/ProcessRunner.hpp"
#include "ProbeMenuBar/Permissions/TextFolding.hpp"

#include <algorithm>
#include <charconv>
#include <unistd.h>

namespace kestrava {
using detail::TextFolding;

std::string PortOwner::defaultTool() {
    for (const char* path : {"/usr/sbin/lsof", "/usr/bin/lsof"})
        if (ProcessRunner::isExecutableFile(path)) return path;
    return "/usr/sbin/lsof";
}

std::vector<PortOwner::Owner> PortOwner::parse(std::string_view text) {
    std::vector<Owner> owners;
    std::int32_t current = 0;
    bool hasCurrent = false;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty()) continue;
        char tag = line.front();
        std::string_view value = line.substr(1);
        if (tag == 'p') {
            std::string_view digits = value;
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            std::int32_t pid = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
            hasCurrent = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
            current = hasCurrent ? pid : 0;
        } else if (tag == 'c') {
            if (!hasCurrent) continue;
            bool known = std::any_of(owners.begin(), owners.end(), [&](const Owner& o) { return o.pid == current; });
            if (!known) owners.push_back(Owner{current, std::string(value)});
        }
    }
    return owners;
}

std::optional<PortOwner::Owner> PortOwner::lookup(std::uint16_t port, const std::string& tool, pid_t self,
                                                  std::chrono::milliseconds deadline) {
    ProcessRunner::Options options;
    options.deadline = deadline;
    auto result = ProcessRunner::run({tool, "-nP", "-iTCP:" + std::to_string(port), "-sTCP:LISTEN", "-Fpc"}, options);
    if (!result.launched()) return std::nullopt;
    for (const Owner& owner : parse(TextFolding::validUTF8(result.output)))
        if (owner.pid != self) return owner;
    return std::nullopt;
}

std::optional<PortOwner::Owner> PortOwner::lookup(std::uint16_t port, std::chrono::milliseconds deadline) {
    return lookup(port, defaultTool(), ::getpid(), deadline);
}

}  // namespace kestrava
