#pragma once
// What the tests of the load result views share: the analysis tests' recorded
// runs, a folder no write reaches, and the text of a tool's output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava::test {

// One of the analysis tests' recorded runs, by file name without ".json".
inline LoadRunSummary recordedRun(const std::string& name) {
    std::ifstream in(std::string(KESTRAVA_SOURCE_DIR) + "/Tests/SpeedTest/Load/LoadAnalysis/Fixtures/" + name +
                     ".json");
    return nlohmann::json::parse(in).get<LoadRunSummary>();
}

// A run stopped while it filled the network: samples of the fill only, the
// fill's control group of 100 connections open (counted as records kept it
// before it was told apart from the load), no load connection ever opened,
// the ramp's first step never reached.
inline LoadRunSummary calibrationStopRun() {
    LoadRunSummary r;
    r.settings = LoadSettings::normal(1000);
    r.settings.mode = LoadModeChoice::concurrent;
    r.peakLevel = 1000;
    r.peakActive = 100;
    r.attempts = 100;
    r.accepted = 100;
    r.responses = 400;
    r.bytesReceived = 409'600;
    r.bytesSent = 25'600;
    r.duration = 6;
    r.idleEchoMs = 1;
    r.peakDownloadMbps = 900;
    r.peakUploadMbps = 800;
    r.backgroundPercent = 80;
    r.backgroundTargetRxMbps = 720;
    r.backgroundTargetTxMbps = 640;
    for (int i = 0; i < 4; ++i) {
        LoadSample s;
        s.t = i;
        s.stage = LoadStage::filling;
        s.active = 100;
        s.attempts = s.accepted = i == 0 ? 100 : 0;
        s.responses = 100;
        s.rxMbps = 720;
        s.txMbps = 640;
        s.backgroundRxMbps = 719;
        s.backgroundTxMbps = 639;
        s.echoMs = 1;
        r.samples.push_back(s);
    }
    r.peakRxMbps = 720;
    r.peakTxMbps = 640;
    return r;
}

// Makes `folder` refuse writes until destroyed. Root ignores permissions, so
// for root it is a read-only bind mount of itself, in a mount namespace of
// the calling thread's own (the main thread of the test binary), which nobody
// else sees. `why()` tells why it could not.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (::geteuid() != 0) {
            if (::chmod(folder_.c_str(), 0555) != 0) why_ = std::strerror(errno);
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("no private read-only mount: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            why_ = std::string("the bind mount stays writable: ") + std::strerror(errno);
    }
    ~ReadOnlyFolder() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
        else if (::geteuid() != 0)
            ::chmod(folder_.c_str(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    const std::string& why() const { return why_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// What a command prints on its standard output.
inline std::string outputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kestrava::test
