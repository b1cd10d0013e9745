#pragma once
// An update centre that knows a newer build than the 9.9.9 the test probes
// run, with automatic updates off: the probes read as outdated, with a
// status, and no build is ever sent to them.

#include <filesystem>

#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateCenter.hpp"

namespace kestrava::testing {

struct NewerBuildCentre {
    ProbeUpdateCenter centre;

    NewerBuildCentre(MainExecutor& main, UserDefaults& defaults, const std::filesystem::path& resources)
        : centre(catalog(), defaults, environment(main, resources)) {
        centre.setAutoUpdate(false);
    }

private:
    static ProbeUpdateCatalog catalog() {
        ProbeUpdateCatalog c;
        c.version = "10.0.0";
        return c;
    }
    static ProbeUpdateCenter::Environment environment(MainExecutor& main, const std::filesystem::path& resources) {
        ProbeUpdateCenter::Environment env;
        env.executor = &main;
        env.resources = resources;
        return env;
    }
};

}  // namespace kestrava::testing
