#pragma once

namespace kestrava {

// Whether widgets animate. Off for offscreen renders so a picture shows the
// final state of every transition.
struct Motion {
    Motion() = delete;
    static bool enabled() noexcept;
    static void setEnabled(bool on) noexcept;
};

}  // namespace kestrava
