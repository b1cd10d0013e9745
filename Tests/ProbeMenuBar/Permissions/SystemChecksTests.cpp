#include "ProbeMenuBar/Permissions/InstallLocation.hpp"
#include "ProbeMenuBar/Permissions/LocalNetworkState.hpp"
#include "ProbeMenuBar/Permissions/PortOwner.hpp"
#include "ProbeMenuBar/Permissions/SingleInstanceLock.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using V = LocalNetworkState::Value;

TEST(InstallLocation, InstalledPrefixesThroughLinks) {
    testing::TempFolder folder;
    EXPECT_TRUE(InstallLocation::isInApplications("/usr/bin/env"));
    EXPECT_TRUE(InstallLocation::isInApplications("/opt/kestrava/bin/kestrava-probe"));
    EXPECT_FALSE(InstallLocation::isInApplications(folder / "build" / "kestrava-probe"));
    EXPECT_FALSE(InstallLocation::isInApplications("/USR/bin/env"));
    auto link = folder / "probe";
    std::filesystem::create_symlink("/usr/bin/env", link);
    EXPECT_TRUE(InstallLocation::isInApplications(link)) << "a link into /usr counts";
    std::filesystem::create_directory_symlink(folder.path(), folder / "home-link");
    EXPECT_FALSE(InstallLocation::isInApplications(folder / "home-link" / "probe-copy"));
}

TEST(InstallLocation, TheNoticeSaysWhereTheCopyRuns) {
    testing::TempFolder folder;
    std::filesystem::create_directories(folder / "build" / "ProbeApp");
    std::ofstream(folder / "build" / "CMakeCache.txt") << "# cache\n";
    EXPECT_TRUE(InstallLocation::isInBuildTree(folder / "build" / "ProbeApp" / "kestrava-probe"));
    EXPECT_FALSE(InstallLocation::isInBuildTree(folder / "Downloads" / "kestrava-probe"));
    EXPECT_NE(InstallLocation::notInstalledMessage(folder / "build" / "ProbeApp" / "kestrava-probe")
                  .find("pasta de compilação"),
              std::string::npos);
    EXPECT_EQ(InstallLocation::notInstalledMessage(folder / "Downloads" / "kestrava-probe"),
              "O Kestrava Probe está rodando fora de /usr e /opt. Instale-o lá e abra de novo.");
}

TEST(LocalNetworkState, DerivedValue) {
    using S = LocalNetworkAccess::Status;
    const auto now = std::chrono::system_clock::now();
    struct Case {
        std::optional<S> system;
        std::optional<std::chrono::seconds> refusalAge;
        bool prompted;
        V expected;
    };
    const Case cases[] = {
        {S::granted, 1s, false, V::granted},
        {S::denied, std::nullopt, false, V::denied},
        {S::unknown, 100s, false, V::denied},
        {S::unknown, 119s, true, V::denied},
        {S::unknown, 120s, true, V::waiting},
        {S::unknown, 130s, false, V::unknown},
        {std::nullopt, 5s, false, V::denied},
        {std::nullopt, std::nullopt, true, V::waiting},
        {std::nullopt, std::nullopt, false, V::unknown},
    };
    for (const Case& c : cases) {
        std::optional<LocalNetworkState::Date> at;
        if (c.refusalAge) at = now - *c.refusalAge;
        EXPECT_EQ(LocalNetworkState::derive(c.system, at, c.prompted, now), c.expected);
    }
}

TEST(LocalNetworkState, TextsAndTheInstallationSentence) {
    for (V v : {V::denied, V::waiting, V::unknown}) {
        LocalNetworkState installed{v, true}, elsewhere{v, false};
        EXPECT_EQ(elsewhere.message(), installed.message() + LocalNetworkState::installationSentence());
        EXPECT_EQ(installed.title(), elsewhere.title());
    }
    LocalNetworkState granted{V::granted, false};
    EXPECT_EQ(granted.message(),
              "Este computador tem um endereço na rede local, e o Probe responde nela ao eco de latência e à "
              "descoberta do Kestrava.");
    EXPECT_EQ(granted.title(), "Rede local conectada");
    EXPECT_EQ((LocalNetworkState{V::unknown, true}).title(), "Sem rede local");
    EXPECT_EQ((LocalNetworkState{V::unknown, true}).message().find("Privacidade"), std::string::npos);
    EXPECT_TRUE((LocalNetworkState{V::denied, true}).isProblem());
    EXPECT_FALSE((LocalNetworkState{V::waiting, true}).isProblem());
    EXPECT_EQ((LocalNetworkState{V::denied, true}).title(), "Rede local bloqueada para o Kestrava Probe");
}

TEST(PortOwner, ParsesTheFieldOutput) {
    using O = PortOwner::Owner;
    EXPECT_EQ(PortOwner::parse("p100\ncpython3\nf3\np200\ncnginx\n"),
              (std::vector<O>{{100, "python3"}, {200, "nginx"}}));
    EXPECT_EQ(PortOwner::parse("p7\ncfirst\ncsecond\n"), (std::vector<O>{{7, "first"}}));
    EXPECT_EQ(PortOwner::parse("p7\ncfirst\np7\ncagain\n"), (std::vector<O>{{7, "first"}}));
    EXPECT_EQ(PortOwner::parse("pabc\ncignored\np9\nc nome com espaço \n"), (std::vector<O>{{9, " nome com espaço "}}));
    EXPECT_EQ(PortOwner::parse("p99999999999\ncbig\n"), std::vector<O>{});
    EXPECT_EQ(PortOwner::parse(""), std::vector<O>{});
    EXPECT_EQ(PortOwner::parse("cwho\ncnobody\n"), std::vector<O>{});
    EXPECT_EQ(PortOwner::parse("\n\np+5\ncx\n"), (std::vector<O>{{5, "x"}}));
}

TEST(PortOwner, LookupSkipsThisProcessAndFailsQuietly) {
    testing::TempFolder folder;
    auto fake = folder / "lsof";
    std::ofstream(fake) << "#!/bin/sh\necho \"$@\" > '" << (folder / "args").string()
                        << "'\nprintf 'p%s\\ncself\\np4242\\ncnginx\\n' \"$PPID\"\n";
    ::chmod(fake.c_str(), 0755);
    auto owner = PortOwner::lookup(47474, fake.string(), ::getpid(), 2s);
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, (PortOwner::Owner{4242, "nginx"}));
    std::ifstream args(folder / "args");
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, "-nP -iTCP:47474 -sTCP:LISTEN -Fpc");
    EXPECT_FALSE(PortOwner::lookup(47474, (folder / "absent").string(), ::getpid(), 2s));
}

TEST(PortOwner, FindsARealListener) {
    if (::access(PortOwner::defaultTool().c_str(), X_OK) != 0) GTEST_SKIP() << "lsof is not installed";
    // A child process holds a listening socket on a free loopback port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    std::uint16_t port = ntohs(address.sin_port);
    ASSERT_EQ(::listen(fd, 1), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fd);  // only the child holds it now
    auto owner = PortOwner::lookup(port);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->pid, child);
    EXPECT_EQ(owner->command, "sleep");
}

TEST(SingleInstanceLock, ASecondCopyFindsTheFirstAndItsPid) {
    testing::TempFolder folder;
    auto path = folder / "run" / "kestrava-probe.lock";
    std::optional<SingleInstanceLock> first(std::in_place, path);
    EXPECT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()) << "acquiring again is harmless";
    SingleInstanceLock second(path);
    EXPECT_FALSE(second.acquire());
    EXPECT_EQ(second.holderPid(), ::getpid());
    first.reset();
    EXPECT_TRUE(second.acquire()) << "the lock goes with its holder";
    EXPECT_TRUE(second.held());

    // A copy in another process.
    pid_t child = ::fork();
    if (child == 0) {
        SingleInstanceLock other(path);
        ::_exit(other.acquire() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SingleInstanceLock unusable("/proc/kestrava/cannot.lock");
    EXPECT_TRUE(unusable.acquire()) << "no lock file: the copy runs";
}

}  // namespace
}  // namespace kestrava
