#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "Base/DecodingError.hpp"
#include "LoadEngine/Types/LoadClassifier.hpp"
#include "LoadEngine/Types/LoadCounters.hpp"
#include "LoadEngine/Types/LoadEngineError.hpp"
#include "LoadEngine/Types/LoadErrorNote.hpp"
#include "LoadEngine/Types/LoadLimits.hpp"
#include "LoadEngine/Types/LoadPlan.hpp"
#include "LoadEngine/Types/LoadSnapshot.hpp"

using namespace kestrava;
using namespace kestrava::load;
using json = nlohmann::json;

TEST(LoadPlanCoding, EveryShapeHasItsOneMemberFormAndComesBack) {
    const struct {
        LoadPlan plan;
        const char* text;
    } cases[] = {
        {LoadPlan::idle(), R"({"idle":{}})"},
        {LoadPlan::churn(200, 64, 1024), R"({"churn":{"perSecond":200.0,"requestBytes":64,"responseBytes":1024}})"},
        {LoadPlan::concurrent(100, 500, LoadTraffic::hold(1)),
         R"({"concurrent":{"connections":100,"openPerSecond":500.0,"traffic":{"hold":{"checkSeconds":1.0}}}})"},
        {LoadPlan::concurrent(3, 2.5, LoadTraffic::requests(10.5, 64, 2048)),
         R"({"concurrent":{"connections":3,"openPerSecond":2.5,"traffic":{"requests":{"perSecond":10.5,"requestBytes":64,"responseBytes":2048}}}})"},
        {LoadPlan::concurrent(7, 1, LoadTraffic::stream(LoadStreamDirection::both, 0)),
         R"({"concurrent":{"connections":7,"openPerSecond":1.0,"traffic":{"stream":{"direction":"both","kbpsPerConnection":0}}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json(c.plan).dump(), c.text);
        EXPECT_EQ(json::parse(c.text).get<LoadPlan>(), c.plan);
    }
}

TEST(LoadPlanCoding, DecodingWantsExactlyOneCaseAndEveryField) {
    EXPECT_EQ(json::parse(R"({"idle":{},"other":1})").get<LoadPlan>(), LoadPlan::idle());
    try {
        (void)json::parse(R"({"idle":{},"churn":{"perSecond":1,"requestBytes":0,"responseBytes":0}})").get<LoadPlan>();
        FAIL() << "two cases decoded";
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
    const char* bad[] = {
        R"({})",
        R"({"concurrent":{"connections":1,"openPerSecond":1}})",
        R"({"concurrent":{"connections":1.5,"openPerSecond":1,"traffic":{"hold":{"checkSeconds":1}}}})",
        R"({"concurrent":{"connections":1,"openPerSecond":1,"traffic":{"stream":{"direction":"sideways","kbpsPerConnection":0}}}})",
        R"({"churn":{"perSecond":"fast","requestBytes":0,"responseBytes":0}})",
        R"({"churn":{"perSecond":1,"requestBytes":0}})",
        R"([1])",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)json::parse(text).get<LoadPlan>(), std::exception);
    }
}

TEST(LoadLimits, TheEngineBoundsWhatItIsGiven) {
    EXPECT_EQ(LoadLimits::workerThreads(0), 1);
    EXPECT_EQ(LoadLimits::workerThreads(-5), 1);
    EXPECT_EQ(LoadLimits::workerThreads(1000), 64);
    EXPECT_EQ(LoadLimits::workerThreads(8), 8);
    EXPECT_EQ(LoadLimits::timeoutNanoseconds(0.01), std::chrono::milliseconds(50));
    EXPECT_EQ(LoadLimits::timeoutNanoseconds(std::nan("")), std::chrono::milliseconds(50));
    EXPECT_EQ(LoadLimits::timeoutNanoseconds(5), std::chrono::seconds(5));
    EXPECT_EQ(LoadLimits::nanoseconds(-1), Duration::zero());
    EXPECT_EQ(LoadLimits::nanoseconds(1e300), std::chrono::seconds(1'000'000'000));
    EXPECT_EQ(LoadLimits::responseBytes(10'000'000), 1'048'576);
    EXPECT_EQ(LoadLimits::requestBytes(-3), 0);
    EXPECT_EQ(LoadLimits::requestBytes(70'000), 65'535);
    EXPECT_EQ(LoadLimits::rate(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(LoadLimits::requestIntervalNanoseconds(0), Duration::zero());
    EXPECT_EQ(LoadLimits::requestIntervalNanoseconds(1e30), Duration(1));
}

TEST(LoadFailureCounts, SumsAndJSON) {
    LoadFailureCounts f;
    f.refused = 3;
    f.reset = 2;
    f.other = 1;
    EXPECT_EQ(f.total(), 6u);
    EXPECT_EQ(f.opening(), 3u);
    EXPECT_EQ(f.established(), 2u);
    f.increment(LoadFailureKind::localDescriptors);
    EXPECT_EQ(f.localDescriptors, 1u);
    EXPECT_EQ(f.opening(), 4u);

    const json j = f;
    EXPECT_EQ(j.size(), 12u);
    EXPECT_EQ(j.get<LoadFailureCounts>(), f);
    json missing = j;
    missing.erase("stalled");
    EXPECT_THROW((void)missing.get<LoadFailureCounts>(), DecodingError);
    json negative = j;
    negative["reset"] = -1;
    EXPECT_THROW((void)negative.get<LoadFailureCounts>(), DecodingError);

    LoadCounters a, b;
    a.attempts = 2;
    a.failures.refused = 1;
    b.attempts = 5;
    b.failures.refused = 4;
    a.add(b);
    EXPECT_EQ(a.attempts, 7u);
    EXPECT_EQ(a.failures.refused, 5u);
}

TEST(LoadClassifier, SortsByErrnoName) {
    using K = LoadFailureKind;
    using D = LoadFailureDetail;
    const struct {
        int code;
        K kind;
        D detail;
        std::optional<LoadLocalLimit> limit;
    } connect[] = {
        {ENFILE, K::localDescriptors, D::none, LoadLocalLimit::fileDescriptors},
        {EMFILE, K::localDescriptors, D::none, LoadLocalLimit::fileDescriptors},
        {EADDRNOTAVAIL, K::localPorts, D::none, LoadLocalLimit::ports},
        {ENETDOWN, K::unreachable, D::none, std::nullopt},
        {EHOSTUNREACH, K::unreachable, D::none, std::nullopt},
        {ECONNRESET, K::refused, D::none, std::nullopt},
        {ECONNREFUSED, K::refused, D::none, std::nullopt},
        {ETIMEDOUT, K::connectTimeout, D::none, std::nullopt},
        {EACCES, K::other, D::system, std::nullopt},
    };
    for (const auto& c : connect) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LoadClassifier::connectFailure(c.code), (LoadClassifier::ConnectOutcome{c.kind, c.detail, c.limit}));
    }
    const struct {
        int code;
        bool accepted;
        K kind;
        D detail;
    } transfer[] = {
        {ENETUNREACH, false, K::unreachable, D::none},  {ECONNRESET, true, K::reset, D::none},
        {ECONNRESET, false, K::other, D::earlyReset},   {EPIPE, true, K::reset, D::none},
        {ECONNABORTED, false, K::other, D::earlyReset}, {ETIMEDOUT, true, K::stalled, D::none},
        {ETIMEDOUT, false, K::acceptTimeout, D::none},  {EINVAL, true, K::other, D::system},
    };
    for (const auto& c : transfer) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LoadClassifier::transferFailure(c.code, c.accepted),
                  (LoadClassifier::TransferOutcome{c.kind, c.detail}));
    }
}

TEST(LoadErrorNote, SentencesNameTheAddressAndTheStoredTimeouts) {
    LoadEngineConfiguration config(IPv4Address(10, 0, 0, 9), 5000, std::nullopt, {}, 4, 5, 2.5, 10);
    auto note = [](LoadFailureKind kind, LoadFailureDetail detail = LoadFailureDetail::none, int code = 0,
                   std::uint8_t reason = 0) {
        return LoadErrorNote{kind, detail, code, reason, {}};
    };
    using K = LoadFailureKind;
    EXPECT_EQ(note(K::refused).message(config),
              "Conexão recusada por 10.0.0.9:5000: o Kestrava Probe não está escutando (ou o sistema dele recusou).");
    EXPECT_EQ(note(K::connectTimeout).message(config), "O TCP não conectou em 5 s (SYN sem resposta).");
    EXPECT_EQ(note(K::acceptTimeout).message(config), "O Probe não aceitou a conexão de carga em 2,5 s.");
    EXPECT_EQ(note(K::stalled).message(config), "Conexão de carga sem resposta por 10 s: travada, fechada e reposta.");
    EXPECT_EQ(note(K::probeRefused).message(config), "O Probe recusou a conexão de carga (motivo 0).");
    EXPECT_EQ(note(K::probeRefused, LoadFailureDetail::none, 0, 1).message(config),
              "O Probe recusou a conexão de carga: nenhum Bombardeio ativo com esta sessão.");
    EXPECT_EQ(note(K::unreachable, LoadFailureDetail::none, EHOSTUNREACH).message(config),
              "O Probe ficou inalcançável: host inalcançável.");
    EXPECT_EQ(note(K::localDescriptors, LoadFailureDetail::none, ENFILE).message(config),
              "Acabaram os descritores de arquivo do sistema (ENFILE).");
    EXPECT_EQ(note(K::localDescriptors, LoadFailureDetail::none, EMFILE).message(config),
              "Acabaram os descritores de arquivo deste app (EMFILE).");
    EXPECT_EQ(note(K::other, LoadFailureDetail::system, 0).message(config), "Erro de rede: erro desconhecido.");
    EXPECT_EQ(note(K::other, LoadFailureDetail::interface, ENODEV).message(config),
              "Não foi possível prender a conexão à interface escolhida (" + std::string(std::strerror(ENODEV)) +
                  ", errno " + std::to_string(ENODEV) + ").");
    EXPECT_EQ(LoadErrorNote::seconds(1e12), "1.000.000.000.000,0 s");
}

TEST(LoadEngineError, Texts) {
    EXPECT_STREQ(LoadEngineError::invalidSession(15).what(),
                 "Token de sessão do Bombardeio inválido: 15 bytes (o esperado são 16).");
    EXPECT_EQ(LoadEngineError::system("kqueue", EMFILE).errorDescription(),
              "Não foi possível preparar o motor do Bombardeio (kqueue: o processo esgotou seus descritores de "
              "arquivo, errno " +
                  std::to_string(EMFILE) + ").");
    EXPECT_EQ(LoadEngineError::invalidSession(3), LoadEngineError::invalidSession(3));
    EXPECT_FALSE(LoadEngineError::invalidSession(3) == LoadEngineError::system("kevent", 3));
}
