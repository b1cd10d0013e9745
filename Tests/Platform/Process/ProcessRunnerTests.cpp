#include "Platform/Process/ProcessRunner.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ProcessRunnerTest : public ::testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body, bool executable = true) {
        auto path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
        return path.string();
    }

    // No child of ours is left unreaped.
    static void expectNoZombie() {
        errno = 0;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }

    // Gone, or at most a zombie of whatever adopted it.
    static bool isGone(pid_t pid) {
        if (::kill(pid, 0) != 0) return errno == ESRCH;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, comm, state;
        stat >> pidText >> comm >> state;
        return state == "Z";
    }

    testing::TempFolder folder;
};

TEST_F(ProcessRunnerTest, ReadsOutputAndExitStatusWithArgumentsPassedAsIs) {
    auto tool = script("print.sh", "printf '%s|' \"$@\"; echo; echo oops >&2; exit 3");
    auto result = ProcessRunner::run({tool, "a b", "$HOME", "; rm -rf /", "'\""});
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "a b|$HOME|; rm -rf /|'\"|\n");
    EXPECT_EQ(result.errorOutput, "oops\n");
    EXPECT_FALSE(result.exitedCleanly());
    expectNoZombie();
}

TEST_F(ProcessRunnerTest, FindsBareNamesAlongPathAndSetsTheCLocale) {
    auto result = ProcessRunner::run({"sh", "-c", "echo $LC_ALL; read line; echo \"[$line]\""});
    EXPECT_TRUE(result.exitedCleanly());
    // Standard input is /dev/null: read sees the end at once.
    EXPECT_EQ(result.output, "C\n[]\n");
}

TEST_F(ProcessRunnerTest, AToolThatHangsWithItsOutputOpenIsKilledAtTheDeadline) {
    auto pidFile = (folder / "child.pid").string();
    auto tool = script("hang.sh", "echo started\nsleep 30 &\necho $! > " + pidFile + "\nwait");
    auto began = Clock::now();
    auto result = ProcessRunner::run({tool}, {.deadline = 500ms});
    auto took = Clock::now() - began;
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::timedOut);
    EXPECT_EQ(result.output, "started\n");
    EXPECT_LT(took, 3s);
    expectNoZombie();
    pid_t sleeper = 0;
    std::ifstream(pidFile) >> sleeper;
    ASSERT_GT(sleeper, 0);
    // The background child went with the group.
    for (int i = 0; i < 100 && !isGone(sleeper); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(isGone(sleeper));
}

TEST_F(ProcessRunnerTest, AToolThatLeavesAChildHoldingItsOutputEndsAtTheDeadline) {
    auto tool = script("leave.sh", "echo parent\n(sleep 30) &\nexit 0");
    auto began = Clock::now();
    auto result = ProcessRunner::run({tool}, {.deadline = 400ms});
    EXPECT_LT(Clock::now() - began, 3s);
    // The tool itself ended well; what it left behind was cut off.
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::exited);
    EXPECT_EQ(result.output, "parent\n");
    expectNoZombie();
}

TEST_F(ProcessRunnerTest, AFloodOnStandardErrorNeitherBlocksNorGrowsWithoutLimit) {
    // 8 MiB on stderr: far beyond a pipe's buffer, so the tool would block
    // forever if stderr were not read while it runs.
    auto tool = script("flood.sh", "head -c 8388608 /dev/zero >&2; echo done");
    auto result = ProcessRunner::run({tool}, {.deadline = 10s});
    EXPECT_TRUE(result.exitedCleanly());
    EXPECT_EQ(result.output, "done\n");
    EXPECT_EQ(result.errorOutput.size(), ProcessRunner::Options{}.maxErrorBytes);
}

TEST_F(ProcessRunnerTest, OutputBeyondTheLimitIsDroppedAndMarked) {
    auto tool = script("big.sh", "head -c 100000 /dev/zero");
    auto result = ProcessRunner::run({tool}, {.maxOutputBytes = 1000});
    EXPECT_TRUE(result.exitedCleanly());
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_TRUE(result.outputTruncated);
}

TEST_F(ProcessRunnerTest, MissingAndNotExecutableToolsFailToLaunch) {
    auto plain = script("plain.sh", "echo never", false);
    struct Case {
        std::vector<std::string> arguments;
        const char* what;
    };
    for (const Case& c : {Case{{plain}, "not executable"}, Case{{(folder / "absent").string()}, "missing path"},
                          Case{{"kestrava-no-such-tool"}, "missing name"}, Case{{}, "empty list"},
                          Case{{std::string("sh\0x", 4)}, "NUL in the name"}}) {
        auto result = ProcessRunner::run(c.arguments);
        EXPECT_EQ(result.outcome, ProcessResult::Outcome::launchFailed) << c.what;
        EXPECT_NE(result.launchError, 0) << c.what;
        EXPECT_TRUE(result.output.empty()) << c.what;
    }
    EXPECT_FALSE(ProcessRunner::isExecutableFile(plain));
    EXPECT_FALSE(ProcessRunner::isExecutableFile(folder.path().string()));
    expectNoZombie();
}

TEST_F(ProcessRunnerTest, AToolKilledByASignalIsReportedAsSuch) {
    auto tool = script("die.sh", "kill -TERM $$");
    auto result = ProcessRunner::run({tool});
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::signaled);
    EXPECT_EQ(result.signal, SIGTERM);
}

TEST_F(ProcessRunnerTest, ADetachedProgramRunsWithoutBecomingOurChild) {
    auto marker = folder / "ran";
    auto tool = script("detached.sh", "sleep 0.2; touch '" + marker.string() + "'");
    EXPECT_TRUE(ProcessRunner::spawnDetached({tool}));
    expectNoZombie();
    for (int i = 0; i < 300 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(ProcessRunner::spawnDetached({(folder / "absent").string()}));
    EXPECT_FALSE(ProcessRunner::spawnDetached({script("plain2.sh", "true", false)}));
    expectNoZombie();
}

}  // namespace
}  // namespace kestrava
