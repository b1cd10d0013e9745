#pragma once
#include <string>

namespace kestrava {

// What one run of an outside tool gave. The output is kept even when the run
// did not end well: a tool that was cut off may still have printed something.
struct ProcessResult {
    enum class Outcome {
        exited,        // ended by itself; exitCode holds its status
        signaled,      // killed by a signal it did not ask for; signal holds it
        timedOut,      // still running at the deadline: killed and reaped
        launchFailed,  // never started (missing, not executable, no resources)
    };

    Outcome outcome = Outcome::launchFailed;
    int exitCode = -1;
    int signal = 0;
    // errno of a failed launch.
    int launchError = 0;
    // Standard output, at most the runner's limit (the rest was read and dropped).
    std::string output;
    // Standard error, at most the runner's smaller limit; never parsed by callers.
    std::string errorOutput;
    bool outputTruncated = false;

    bool exitedCleanly() const noexcept { return outcome == Outcome::exited && exitCode == 0; }
    bool launched() const noexcept { return outcome != Outcome::launchFailed; }
};

}  // namespace kestrava
