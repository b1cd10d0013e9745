#pragma once
#include "Platform/Process/ProcessResult.hpp"

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kestrava {

// The one way the system runs an outside tool: never through a shell, the
// arguments as a list, standard input from /dev/null, both output pipes read
// to the end while the tool runs (so a tool that floods standard error cannot
// block), and a deadline after which the tool and everything it started are
// killed and reaped. No call leaves a zombie behind. Safe from any thread;
// blocking, so keep it off the main thread.
class ProcessRunner {
public:
    struct Options {
        // From the launch to the end of the run, output and exit included.
        std::chrono::milliseconds deadline{2000};
        std::size_t maxOutputBytes = 1 << 20;
        std::size_t maxErrorBytes = 64 << 10;
        // Set in the tool's environment on top of ours (name, value). Tools
        // whose texts are parsed get LC_ALL=C so that they answer in English.
        std::vector<std::pair<std::string, std::string>> environment{{"LC_ALL", "C"}, {"LANG", "C"}};
    };

    // arguments[0] is the program: a path, or a bare name looked up in PATH.
    // An empty list fails to launch.
    static ProcessResult run(const std::vector<std::string>& arguments, const Options& options);
    static ProcessResult run(const std::vector<std::string>& arguments) { return run(arguments, Options{}); }

    // Starts a program that lives on by itself (a settings window): it is
    // detached from us at once, so we never wait for it and it never becomes
    // our zombie. False when it could not be started.
    static bool spawnDetached(const std::vector<std::string>& arguments);

    // For a child just forked, which it never leaves: starts the program in a
    // session of its own, with no signal blocked and /dev/null as its standard
    // descriptors; when that fails, writes errno (an int) to errorFd and
    // exits with 127. Only async-signal-safe calls.
    [[noreturn]] static void execInNewSession(const char* path, char* const argv[], char* const envp[],
                                              int errorFd) noexcept;

    // True when the path names a regular file this process may execute.
    static bool isExecutableFile(const std::string& path);
};

}  // namespace kestrava
