#pragma once
#include <filesystem>

namespace kestrava {

// The user's folders, after the XDG base-directory rules. None of them is
// created here; writers create what they need.
struct Folders {
    // $XDG_DATA_HOME/Kestrava (histories, stores).
    static std::filesystem::path data();
    // $XDG_STATE_HOME/Kestrava Probe (the probe's log).
    static std::filesystem::path logs();
    // $XDG_CONFIG_HOME/Kestrava (user defaults).
    static std::filesystem::path config();
    // $XDG_CONFIG_HOME itself (autostart entries live below it).
    static std::filesystem::path configHome();
};

}  // namespace kestrava
