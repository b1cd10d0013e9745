// The UDP service's and sender's pieces without a server: datagram kinds,
// reply routes, the announcement, the refusal rule, the send schedule and
// the sender's failure handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/Log/SystemLog.hpp"
#include "ProbeServer/Protocol/UDPTestPacket.hpp"
#include "ProbeServer/Server/UDP/UDPSendSchedule.hpp"
#include "ProbeServer/Server/UDP/UDPService.hpp"
#include "ProbeServer/Server/UDP/UDPTestHandler.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"
#include "Support/TempFolder.hpp"
#include "UDPTestSupport.hpp"

namespace kestrava {
namespace {

using testing::bytesOf;
using testing::Datagram;
using Kind = UDPService::Kind;

Datagram sized(const std::string& tag, std::size_t size, std::uint8_t fill = 7) {
    Datagram d = bytesOf(tag);
    d.resize(size, fill);
    return d;
}

TEST(UDPServiceKind, TagsAndLengthsDecideWhatIsAnswered) {
    struct Case {
        Datagram datagram;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {bytesOf(""), Kind::none},
        {bytesOf("KVQ"), Kind::none},
        {bytesOf("KVQD"), Kind::none},                  // no version byte
        {Datagram{'K', 'V', 'Q', 'D', 0}, Kind::none},  // version 0
        {Datagram{'K', 'V', 'Q', 'D', 1}, Kind::discovery},
        {Datagram{'K', 'V', 'Q', 'D', 2, 9, 9}, Kind::discovery},
        {sized("KVQE", 15), Kind::none},
        {sized("KVQE", 16), Kind::echo},
        {sized("KVQE", 1472), Kind::echo},
        {sized("KVQE", 1473), Kind::none},
        {sized("KVQR", 19), Kind::none},
        {sized("KVQR", 20), Kind::registration},
        {sized("KVQR", 21), Kind::none},
        {sized("KVQU", 31), Kind::none},
        {sized("KVQU", 32), Kind::testPacket},
        {sized("KVQU", 1472), Kind::testPacket},
        {sized("KVQA", 40), Kind::none},  // our own announcement is never answered
        {sized("kvqe", 64), Kind::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UDPService::kind(c.datagram), c.kind)
            << std::string(c.datagram.begin(), c.datagram.end()).substr(0, 5) << " of " << c.datagram.size()
            << " bytes";
}

TEST(UDPServiceRoute, ReplyLeavesFromTheAddressWrittenToOrThroughTheArrivalInterface) {
    ReceivedDatagram unicast;
    unicast.interfaceIndex = 3;
    unicast.destination = IPv4Address(10, 0, 0, 5);
    EXPECT_EQ(UDPService::replyRoute(unicast, true), (ReplyRoute{0, IPv4Address(10, 0, 0, 5)}));

    ReceivedDatagram broadcast = unicast;
    broadcast.destination = IPv4Address(255, 255, 255, 255);
    EXPECT_EQ(UDPService::replyRoute(broadcast, false), (ReplyRoute{3, IPv4Address::any}));

    ReceivedDatagram bare;  // no packet information
    EXPECT_EQ(UDPService::replyRoute(bare, false), ReplyRoute::automatic);
    EXPECT_EQ(UDPService::replyRoute(bare, true), ReplyRoute::automatic);
}

TEST(UDPServiceAnnouncement, MembersInTheirFixedOrder) {
    ProbeHostInfo info;
    info.name = "Bancada \"3\"";
    info.version = "2.1.0";
    info.osShort = "Debian GNU/Linux 12";
    info.load = ProbeLoadCapability{8704, 128};
    info.peer = true;
    EXPECT_EQ(UDPService::announcement(info, "192.168.0.10", 47474, true).text(),
              R"({"name":"Bancada \"3\"","version":"2.1.0","os":"Debian GNU/Linux 12","ip":"192.168.0.10",)"
              R"("tcpPort":47474,"busy":true,"protocol":1,"features":["load","echoMtu","peer"]})");
    info.load.reset();
    info.peer = false;
    const auto plain = nlohmann::json::parse(UDPService::announcement(info, "10.0.0.1", 1, false).text());
    EXPECT_EQ(plain["features"], nlohmann::json::array({"echoMtu"}));
    EXPECT_EQ(plain["busy"], false);
}

class SilentSystemLog : public SystemLog {
public:
    SilentSystemLog() : SystemLog("kestrava-tests", "servidor") {}
    void write(Type, std::string_view) override {}
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(UDPServiceRefusals, CountsOnlyRefusalsAndLogsThe1st65th129th) {
    std::vector<std::uint64_t> logged;
    for (std::uint64_t before = 0; before < 600; ++before)
        if (UDPService::logsRefusal(before)) logged.push_back(before + 1);
    EXPECT_EQ(logged, (std::vector<std::uint64_t>{1, 65, 129, 257, 513}));

    testing::TempFolder folder;
    ProbeLogger logger(folder / "probe.log", 1'000'000, 1, false, std::make_shared<SilentSystemLog>());
    std::atomic<std::uint64_t> refused{0};
    for (int error : {EAGAIN, ENOBUFS, EINVAL, EBADF}) UDPService::noteRefusal(refused, &logger, error);
    EXPECT_EQ(refused.load(), 0u);
    for (int i = 0; i < 130; ++i)
        UDPService::noteRefusal(refused, &logger,
                                i % 4 == 0   ? EPERM
                                : i % 4 == 1 ? EACCES
                                : i % 4 == 2 ? ENETUNREACH
                                             : EHOSTUNREACH);
    EXPECT_EQ(refused.load(), 130u);
    logger.close();
    const std::string log = readAll(folder / "probe.log");
    EXPECT_EQ(occurrences(log, "O Linux recusou uma resposta UDP ("), 3u) << log;
    EXPECT_NE(log.find("O Linux recusou uma resposta UDP (operação não permitida): confira se o firewall deste "
                       "computador (nftables ou iptables) libera o Kestrava Probe."),
              std::string::npos)
        << log;
    UDPService::noteRefusal(refused, nullptr, EPERM);  // no logger: counted only
    EXPECT_EQ(refused.load(), 131u);
}

// ---- the send schedule ----

TEST(UDPSendSchedule, DueTimesFromTheStartAndTheCountOfTheTest) {
    using namespace std::chrono_literals;
    const UDPParams params{UDPTestDirection::download, 10, 1250, 5};
    const UptimeInstant t0 = instantFromNanoseconds(1'000'000'000);
    const UDPSendSchedule s = UDPSendSchedule::make(params, t0);
    EXPECT_EQ(s.start, t0 + 1ms);
    EXPECT_DOUBLE_EQ(s.interval.count(), 1'000'000.0);
    EXPECT_EQ(s.count, 5000);
    EXPECT_EQ(s.hardEnd, t0 + 1ms + 5500ms);
    EXPECT_EQ(s.due(0), t0 + 1ms);
    EXPECT_EQ(s.due(4999), t0 + 1ms + 4999ms);

    // 64 bytes at 3 Mbps: 170,666.67 ns apart, every due time rounded on its own.
    const UDPSendSchedule odd = UDPSendSchedule::make({UDPTestDirection::download, 3, 64, 1}, UptimeInstant{});
    EXPECT_EQ(odd.due(1) - odd.start, 170'667ns);
    EXPECT_EQ(odd.due(3) - odd.start, 512'000ns);
    EXPECT_EQ(odd.count, 5859);

    // A rate so low that not one interval fits still sends one packet.
    EXPECT_EQ(UDPSendSchedule::make({UDPTestDirection::download, 0.1, 1472, 0.1}, UptimeInstant{}).count, 1);
}

TEST(UDPSendSchedule, LatenessBeyond5msShiftsLaterPacketsOnly) {
    using namespace std::chrono_literals;
    UDPSendSchedule s = UDPSendSchedule::make({UDPTestDirection::download, 10, 1250, 5}, UptimeInstant{});
    const UptimeInstant due10 = s.due(10);
    s.noteSent(due10, due10 + 3ms);  // 3 ms late: no shift
    EXPECT_EQ(s.due(11), s.start + 11ms);
    s.noteSent(due10, due10 + 5ms);  // exactly 5 ms: still none
    EXPECT_EQ(s.shift, 0ns);
    s.noteSent(due10, due10 + 8ms);  // 8 ms late: everything after moves by 8 ms
    EXPECT_EQ(s.due(11), s.start + 11ms + 8ms);
    EXPECT_EQ(s.due(4999), s.start + 4999ms + 8ms);
    s.noteSent(s.due(12), s.due(12) - 1us);  // early: nothing
    EXPECT_EQ(s.shift, 8ms);
}

TEST(UDPSendSchedule, WaitReachesTheDeadlineAndNeverReturnsEarly) {
    using namespace std::chrono_literals;
    for (Duration ahead : {Duration(0), Duration(5us), Duration(300us), Duration(2ms)}) {
        const UptimeInstant deadline = UptimeClock::now() + ahead;
        UDPSendSchedule::waitUntil(deadline);
        EXPECT_GE(UptimeClock::now(), deadline);
    }
    UDPSendSchedule::waitUntil(UptimeClock::now() - 1ms);  // in the past: returns at once
}

// ---- the sender without a server ----

TEST(UDPDownloadSender, DeliversEveryPacketInOrderWithItsHeader) {
    testing::UDPClient sender, receiver;
    UDPEndpoint endpoint(sender.fd());
    UDPDownloadSender::Job job;
    job.endpoint = &endpoint;
    job.to = IPv4Address(127, 0, 0, 1).socketAddress(receiver.port());
    job.token = SessionToken{0x0102030405060708ull, 0x1112131415161718ull};
    job.params = {UDPTestDirection::download, 5, 200, 1};  // 3,125 packets 320 µs apart
    job.stop = std::make_shared<StopFlag>();
    job.sent = std::make_shared<StreamCounter>();
    job.queue = std::make_shared<SessionQueue>();
    job.run = 7;
    const auto began = std::chrono::steady_clock::now();
    UDPDownloadSender::run(job);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    // All 3,125 on a machine that keeps the schedule; fewer only when its
    // lateness moved slots past the hard end. Each one sent arrives once,
    // paced, with its header and a zero filler.
    const auto sent = static_cast<std::int64_t>(job.sent->bytes.load());
    const auto stream = testing::PacedStream::of(5, 200, 1, 3125);
    testing::expectShortOnlyPastTheHardEnd(sent, stream, ran);
    const auto packets = receiver.drain(std::chrono::milliseconds(200));
    testing::expectPaced(testing::wholeSequence(packets, job.token, 200, sent), stream);
    for (const auto& packet : packets)
        EXPECT_TRUE(std::all_of(packet.bytes.begin() + 32, packet.bytes.end(), [](auto b) { return b == 0; }));
    const auto done = job.queue->tryTake();
    ASSERT_TRUE(done);
    ASSERT_TRUE(std::holds_alternative<SessionEvent::UDPSendDone>(done->value));
    EXPECT_EQ(std::get<SessionEvent::UDPSendDone>(done->value).sent, sent);
    // The report names its download, so that a late one is never taken for a later download's.
    EXPECT_EQ(std::get<SessionEvent::UDPSendDone>(done->value).run, 7u);
}

TEST(UDPDownloadSender, StopFlagEndsSendingEarly) {
    testing::UDPClient sender, receiver;
    UDPEndpoint endpoint(sender.fd());
    UDPDownloadSender::Job job;
    job.endpoint = &endpoint;
    job.to = IPv4Address(127, 0, 0, 1).socketAddress(receiver.port());
    job.params = {UDPTestDirection::download, 1, 1250, 30};
    job.stop = std::make_shared<StopFlag>();
    job.sent = std::make_shared<StreamCounter>();
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    Clock::time_point stoppedAt;
    // 150 ms into a stream that began.
    std::thread stopper([&] {
        while (job.sent->bytes.load() == 0 && Clock::now() - started < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stoppedAt = Clock::now();
        job.stop->set();
    });
    const auto outcome = UDPDownloadSender::send(job);
    const auto ended = Clock::now();
    stopper.join();
    EXPECT_LT(ended - stoppedAt, std::chrono::seconds(1)) << "sending went on after the stop";
    EXPECT_GE(outcome.sent, 1);
    // One every 10 ms: at most the slots up to the stop, the one it was
    // waiting for and the 5 ms a sender may run behind without moving them.
    const double slots = std::chrono::duration<double>(stoppedAt - started).count() / 0.010;
    EXPECT_LE(static_cast<double>(outcome.sent), slots + 3);
    EXPECT_EQ(outcome.failures, 0);
}

TEST(UDPDownloadSender, FiftyFailuresWithoutSuccessEndSendingAndAreCounted) {
    // Port 0 is refused by the system at once: every send fails for good.
    testing::UDPClient sender;
    UDPEndpoint endpoint(sender.fd());
    testing::TempFolder folder;
    ProbeLogger logger(folder / "probe.log", 1'000'000, 1, false, std::make_shared<SilentSystemLog>());
    std::atomic<std::uint64_t> refused{7};
    UDPDownloadSender::Job job;
    job.endpoint = &endpoint;
    job.to = IPv4Address(127, 0, 0, 1).socketAddress(0);
    job.params = {UDPTestDirection::download, 100, 1250, 10};  // 100,000 planned
    job.stop = std::make_shared<StopFlag>();
    job.sent = std::make_shared<StreamCounter>();
    job.refusedReplies = &refused;
    job.logger = &logger;
    job.queue = std::make_shared<SessionQueue>();
    UDPDownloadSender::run(job);

    EXPECT_EQ(refused.load(), 57u);
    const auto done = job.queue->tryTake();
    ASSERT_TRUE(done);
    EXPECT_EQ(std::get<SessionEvent::UDPSendDone>(done->value).sent, 0);
    logger.close();
    const std::string log = readAll(folder / "probe.log");
    EXPECT_NE(log.find("UDP download: o Linux recusou 50 envios (" + UDPService::errorText(EINVAL) + ")."),
              std::string::npos)
        << log;
}

// ---- the records ----

TEST(UDPTestRecords, DownloadOf5000PacketsOf1250Bytes) {
    const auto record = UDPTestHandler::downloadRecord("127.0.0.1", std::string("app"),
                                                       {UDPTestDirection::download, 10, 1250, 5}, 5000, 5.0, false);
    EXPECT_EQ(record.kind, ProbeTestKind::udpDownload);
    EXPECT_EQ(record.txBytes, 6'250'000u);
    EXPECT_DOUBLE_EQ(record.txMbps, 10.0);
    EXPECT_EQ(record.rxBytes, 0u);
    EXPECT_EQ(record.udpSent, 5000);
    EXPECT_FALSE(record.udpReceived);
    EXPECT_FALSE(record.udpLost);
    EXPECT_FALSE(record.streams);
    EXPECT_EQ(UDPTestHandler::downloadRecord("p", std::nullopt, {}, 3, 0.0, true).txMbps, 0.0);
}

TEST(UDPTestRecords, DetailText) {
    EXPECT_EQ(UDPTestHandler::detail({UDPTestDirection::upload, 10, 1250, 3}), "10,0 Mbps, 1250 bytes, 3,0 s");
}

}  // namespace
}  // namespace kestrava
