#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace kestrava {

// Runs the desktop's opener (xdg-open, gio open) for a file or a folder and
// tells whether it worked: the opener's exit status counts, waited for at
// most `wait`. The desktop's openers hand the file to an application and
// end; one still running by then hangs, so it is killed and counts as
// failed, and it never becomes our zombie. What it started before lives on
// by itself. Blocking: keep it off the main thread.
struct DesktopOpener {
    DesktopOpener() = delete;

    enum class Outcome {
        opened,
        failed,    // started, and ended with a non-zero status or a signal
        notFound,  // not installed, or it could not be started
    };
    struct Result {
        Outcome outcome = Outcome::notFound;
        // The exit status of a failed opener; 128 + the signal for a signal.
        int status = 0;
        // It was still running after the wait (a viewer in the foreground):
        // counted as opened and left running.
        bool timedOut = false;
    };

    static constexpr std::chrono::milliseconds defaultWait{5000};

    static Result run(const std::vector<std::string>& command, std::chrono::milliseconds wait = defaultWait);
};

}  // namespace kestrava
