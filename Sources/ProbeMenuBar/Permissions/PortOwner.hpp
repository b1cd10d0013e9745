#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kestrava {

// Which other program listens on a TCP port, from the field output of
// "lsof -nP -iTCP:<port> -sTCP:LISTEN -Fpc".
struct PortOwner {
    PortOwner() = delete;

    struct Owner {
        std::int32_t pid = 0;
        std::string command;
        friend bool operator==(const Owner&, const Owner&) = default;
    };

    // Blocking, at most the deadline; the first owner that is not this
    // process, nothing when the tool is missing, fails or finds none.
    static std::optional<Owner> lookup(std::uint16_t port,
                                       std::chrono::milliseconds deadline = std::chrono::seconds{2});
    static std::optional<Owner> lookup(std::uint16_t port, const std::string& tool, pid_t self,
                                       std::chrono::milliseconds deadline);
    // The tool: /usr/sbin/lsof, else /usr/bin/lsof (Debian's place).
    static std::string defaultTool();

    // "p<pid>" starts a process, its first "c<command>" names it; one owner per
    // pid, in order; other tags and a "p" that is not a number are skipped.
    static std::vector<Owner> parse(std::string_view text);
};

}  // namespace kestrava
