// The probe's entry: parses the command line and runs the chosen mode.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "Base/ProductVersion.hpp"
#include "HeadlessProbe.hpp"
#include "ProbeOptions.hpp"
#include "TrayApplication.hpp"

namespace {

// SIGTERM and SIGINT are blocked in every thread and taken here, so that the
// stop runs on the main thread, outside any signal handler.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

bool stopSignalPending(const sigset_t& set) {
    timespec none{0, 0};
    return sigtimedwait(&set, nullptr, &none) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    kestrava::ProbeOptions options;
    try {
        options = kestrava::ProbeOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "%s\n%s", error.what(), kestrava::ProbeOptions::usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kestrava::ProbeOptions::usage().c_str(), stdout);
        return 0;
    }

    bool stopping = false;
    auto shouldStop = [&] {
        if (!stopping) stopping = stopSignalPending(signals);
        return stopping;
    };
    switch (kestrava::chooseMode(options)) {
    case kestrava::ProbeMode::headless: {
        kestrava::HeadlessProbe::Settings settings;
        settings.port = options.port;
        settings.version = std::string(kestrava::productVersion());
        return kestrava::HeadlessProbe::run(settings, shouldStop);
    }
    case kestrava::ProbeMode::tray: {
        kestrava::TrayApplication::Settings settings;
        settings.port = options.port;
        settings.version = std::string(kestrava::productVersion());
        return kestrava::TrayApplication::run(argc, argv, settings, shouldStop);
    }
    }
    return 0;
}
