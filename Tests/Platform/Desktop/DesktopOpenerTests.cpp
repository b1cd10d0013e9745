#include "Platform/Desktop/DesktopOpener.hpp"
#include "Support/TempFolder.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Outcome = DesktopOpener::Outcome;

std::string script(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
    const auto file = folder / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file.string();
}

// The opener's exit status decides; one that is not there was never started.
TEST(DesktopOpener, TheExitStatusCounts) {
    testing::TempFolder folder;
    const auto marker = folder.path() / "opened";
    struct Case {
        const char* name;
        std::string body;
        DesktopOpener::Result expected;
    };
    const Case cases[] = {
        {"opens", "echo \"$1\" > '" + marker.string() + "'; exit 0", {Outcome::opened, 0}},
        {"no-application", "echo 'Failed to find default application' >&2; exit 2", {Outcome::failed, 2}},
        {"killed", "kill -9 $$", {Outcome::failed, 128 + 9}},
    };
    for (const Case& c : cases) {
        const std::string opener = script(folder.path(), c.name, c.body);
        const auto start = std::chrono::steady_clock::now();
        const auto result = DesktopOpener::run({opener, "/tmp/a file; $(rm -rf x)"}, 1500ms);
        EXPECT_EQ(result.outcome, c.expected.outcome) << c.name;
        EXPECT_EQ(result.status, c.expected.status) << c.name;
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
    }
    // The target reaches the opener as one argument, untouched.
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "/tmp/a file; $(rm -rf x)");

    EXPECT_EQ(DesktopOpener::run({(folder.path() / "missing").string(), "x"}).outcome, Outcome::notFound);
    EXPECT_EQ(DesktopOpener::run({"kestrava-no-such-opener", "x"}).outcome, Outcome::notFound);
    EXPECT_EQ(DesktopOpener::run({}).outcome, Outcome::notFound);
}

// An opener that hangs is killed once the wait is over and counts as failed;
// the caller waits the bound, not the opener.
// The wait is bounded; an opener still running then is showing something
// (some run the viewer in the foreground), so it counts as opened and is left
// running rather than killed.
TEST(DesktopOpener, AnOpenerStillRunningAfterTheWaitIsLeftRunningAsOpened) {
    testing::TempFolder folder;
    const auto pidFile = folder.path() / "pid";
    const std::string opener = script(folder.path(), "hangs", "echo $$ > '" + pidFile.string() + "'; exec sleep 60");
    const auto start = std::chrono::steady_clock::now();
    const auto result = DesktopOpener::run({opener, "x"}, 800ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.outcome, Outcome::opened);
    EXPECT_TRUE(result.timedOut);
    EXPECT_GE(took, 800ms);
    EXPECT_LT(took, 5s);
    std::ifstream in(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    EXPECT_EQ(::kill(pid, 0), 0) << "the viewer was closed";
    ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace kestrava
