// An origin probe for the path map's tests, in a process of its own.
//
//   PathMapOriginProbe <parent pid> <fd> <log file>
//
// Serves on 127.0.0.1 with a free port, writes "<port> <pid>\n" on fd and
// runs until SIGTERM. It dies with the test that started it, even while it is
// held still with SIGSTOP (which would keep a SIGTERM pending).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#include "Platform/Log/SystemLog.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"

namespace {

class SilentSystemLog : public kestrava::SystemLog {
public:
    SilentSystemLog() : SystemLog("kestrava-tests", "origem") {}
    void write(Type, std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("uso: PathMapOriginProbe <pid do teste> <descritor> <arquivo de log>\n", stderr);
        return 2;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(std::atol(argv[1]))) return 3;
    const int fd = std::atoi(argv[2]);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    using namespace kestrava;
    auto logger = std::make_shared<ProbeLogger>(std::filesystem::path(argv[3]), 10'000'000, 2, true,
                                                std::make_shared<SilentSystemLog>());
    ProbeServer::Configuration c;
    c.services = standardServices();
    c.port = 0;
    c.bindAddress = IPv4Address(127, 0, 0, 1);
    c.idleTimeout = 30;
    c.version = "9.9.9";
    c.udpBufferBytes = 4 * 1024 * 1024;
    c.reactorThreads = 2;
    c.timeouts.preamble = 5;
    c.timeouts.dataConnections = 5;
    c.peerOrigin = std::make_shared<NativePeerOrigin>();
    ProbeServer server(std::move(c), logger);
    server.start();

    const std::string line = std::to_string(server.port()) + " " + std::to_string(::getpid()) + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 4;
    ::close(fd);

    int signal = 0;
    sigwait(&stop, &signal);
    server.stop();
    logger->close();
    return 0;
}
