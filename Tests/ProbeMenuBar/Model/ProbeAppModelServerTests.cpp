// The model with a real server on loopback.
#include "ModelFixture.hpp"
#include "ProbeServer/Server/ProbeTestClient.hpp"
#include "ProbeServer/Server/StuckUDPCall.hpp"
#include "ProbeServer/Status/RecentTestsStore.hpp"
#include "Support/FreePort.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrava::testing {
namespace {

using namespace std::chrono_literals;

// Reads a download connection until the probe closes it.
void sink(DataClient& connection) {
    std::vector<std::uint8_t> buffer(256 * 1024);
    while (::recv(connection.fd(), buffer.data(), buffer.size(), 0) > 0) {}
}

class ProbeAppModelServerTest : public ModelFixture {
protected:
    std::vector<ProbeAppModel::Job> deferred;
};

TEST_F(ProbeAppModelServerTest, LiveStatusThenARecordThenTheDefaultsThenARestore) {
    makeModel();
    std::vector<std::string> headlines;
    QObject::connect(model.get(), &ProbeAppModel::statusChanged, [&] { headlines.push_back(model->headline()); });
    EXPECT_EQ(model->headline(), "Abrindo o servidor…");
    model->start();
    ASSERT_EQ(model->serverState().kind, ProbeAppServerState::Kind::listening);
    const std::uint16_t port = model->port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(model->serverState().port, port);
    ASSERT_TRUE(pump([&] { return model->status().isListening; }));
    EXPECT_EQ(model->headline(), "Pronto para testes");

    ControlClient client(port);
    auto token = client.hello("notebook do técnico");
    ASSERT_TRUE(token);
    client.send({{"type", "tcp"}, {"direction", "download"}, {"streams", 1}, {"duration", 1}});
    ASSERT_TRUE(client.read());  // ready
    DataClient data(port, *token, DataDirection::download, 0);
    std::thread reader([&] { sink(data); });

    EXPECT_TRUE(pump([&] { return model->status().live.has_value(); }));
    EXPECT_TRUE(model->isBusy());
    EXPECT_EQ(model->statusSymbol(), "arrow.up.arrow.down.circle.fill");
    ASSERT_TRUE(client.readType("result"));
    reader.join();
    ASSERT_TRUE(pump([&] { return model->status().last.has_value() && !model->status().live; }));
    EXPECT_FALSE(model->isBusy());

    bool sawLive = false;
    for (const auto& h : headlines)
        if (h.rfind("Preparando download com 127.0.0.1", 0) == 0 ||
            h.rfind("Testando com 127.0.0.1 — download ", 0) == 0)
            sawLive = true;
    EXPECT_TRUE(sawLive);

    const ProbeTestRecord record = *model->status().last;
    EXPECT_EQ(record.kind, ProbeTestKind::tcpDownload);
    EXPECT_EQ(record.client, "notebook do técnico");

    // The defaults file on disk holds the list.
    UserDefaults reread(defaults->file());
    auto stored = reread.data(RecentTestsStore::defaultsKey);
    ASSERT_TRUE(stored);
    auto decoded =
        RecentTestsStore::decode(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    // The stored form keeps the date to the microsecond; everything else as is.
    const ProbeTestRecord& back = decoded->front();
    EXPECT_EQ(back.kind, record.kind);
    EXPECT_EQ(back.peer, record.peer);
    EXPECT_EQ(back.client, record.client);
    EXPECT_EQ(back.rxBytes, record.rxBytes);
    EXPECT_EQ(back.txBytes, record.txBytes);
    EXPECT_LT(std::chrono::abs(back.date - record.date), 1ms);

    // The next launch restores it.
    model.reset();
    defaults = std::make_unique<UserDefaults>(folder / "config" / "defaults.json");
    makeModel();
    ASSERT_EQ(model->status().recent.size(), 1u);
    EXPECT_EQ(model->status().recent.front(), back);
    EXPECT_EQ(model->status().last, back);
    EXPECT_EQ(model->server().status().recent, model->status().recent);
}

TEST_F(ProbeAppModelServerTest, APortHeldByAnotherProgramNamesIt) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);
    ASSERT_EQ(::listen(fd, 1), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fd);

    makeModel(loopbackConfiguration(port), environment());
    model->start();
    const std::string p = std::to_string(port);
    ASSERT_TRUE(model->serverState().isFailed());
    EXPECT_EQ(model->serverState().title, "A porta " + p + " já está em uso");
    EXPECT_EQ(model->headline(), "A porta " + p + " já está em uso");
    EXPECT_EQ(model->statusSymbol(), "exclamationmark.triangle");
    queue.drain();
    const std::string named = "\"sleep\" (pid " + std::to_string(holder) + ") já usa a porta " + p +
                              ". Feche esse programa e clique em Tentar de novo.";
    const bool lsof = ::access(PortOwner::defaultTool().c_str(), X_OK) == 0;
    if (lsof) {
        EXPECT_EQ(model->serverState().message, named);
    }
    auto issues = model->issues();
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues.front().id, "server");
    EXPECT_EQ(issues.front().severity, ProbeAppIssue::Severity::problem);
    EXPECT_EQ(issues.front().actionTitle, "Tentar de novo");
    EXPECT_TRUE(model->hasProblem());
    EXPECT_NE(logText().find("Porta " + p + " em uso: o Probe não pôde abrir"), std::string::npos);

    // Once the other program is gone, retrying opens the port.
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    model->perform(ProbeAppIssue::Action::retryServer);
    EXPECT_EQ(model->serverState(), ProbeAppServerState::listening(port));
    EXPECT_TRUE(model->issues().empty() || model->issues().front().id != "server");
}

// The port is still held by the previous run of the model's own server (a
// call on its UDP socket outlived the stop): the failure says so and names no
// program, the one holding the port being this one; once the call has left,
// retrying opens it.
TEST_F(ProbeAppModelServerTest, APortThePreviousRunStillHoldsSaysSoAndNamesNoProgram) {
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    auto stuck = std::make_shared<StuckUDPCall>();
    const StuckUDPCall::Release release{*stuck};
    auto c = loopbackConfiguration(port);
    c.timeouts.stopWait = 0.2;
    c.services.udpService = StuckUDPCall::service(stuck, c.services.udpService);
    auto env = environment();
    int lookups = 0;
    env.portOwnerLookup = [&](std::uint16_t) {
        ++lookups;
        return std::optional<PortOwner::Owner>(PortOwner::Owner{4242, "sleep"});
    };
    makeModel(c, env);
    model->server().start();
    ASSERT_TRUE(stuck->waitInside());
    model->server().stop();

    model->start();
    const std::string p = std::to_string(port);
    const std::string message = "O socket UDP da execução anterior do Probe ainda prende a porta " + p +
                                ": uma thread do servidor parado não terminou. Aguarde alguns segundos e clique em "
                                "Tentar de novo.";
    ASSERT_TRUE(model->serverState().isFailed());
    EXPECT_EQ(model->serverState().title, "A porta " + p + " já está em uso");
    EXPECT_EQ(model->serverState().message, message);
    queue.drain();
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(model->serverState().message, message);
    ASSERT_FALSE(model->issues().empty());
    EXPECT_EQ(model->issues().front().id, "server");
    EXPECT_EQ(model->issues().front().actionTitle, "Tentar de novo");
    EXPECT_NE(
        logText().find("[erro] Porta " + p + " em uso pelo socket UDP da execução anterior: o Probe não pôde abrir"),
        std::string::npos);

    stuck->letGo();
    ASSERT_TRUE(stuck->waitLeft());
    model->retryServer();
    EXPECT_EQ(model->serverState(), ProbeAppServerState::listening(port));
}

TEST_F(ProbeAppModelServerTest, TheOwnerLookupNeverOverwritesALaterListeningState) {
    auto env = environment();
    env.runInBackground = [this](ProbeAppModel::Job job) { deferred.push_back(std::move(job)); };
    ProbeServer blocker(loopbackConfiguration(), nullptr);
    blocker.start();
    const std::uint16_t port = blocker.port();
    makeModel(loopbackConfiguration(port), env);
    model->start();
    ASSERT_TRUE(model->serverState().isFailed());
    blocker.stop();
    model->retryServer();
    ASSERT_TRUE(model->serverState().isListening());
    for (std::size_t i = 0; i < deferred.size(); ++i) {  // the lookup ends only now
        auto job = deferred[i];
        job();
    }
    queue.drain();
    EXPECT_TRUE(model->serverState().isListening());
}

}  // namespace
}  // namespace kestrava::testing
