#include <gtest/gtest.h>

#include <stdexcept>

#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

using namespace kestrava;
using K = ProbeProblem::Kind;

namespace {
template <class E>
std::exception_ptr as(E e) {
    return std::make_exception_ptr(std::move(e));
}
}  // namespace

TEST(ProbeProblem, FailuresBecomeKindsTitlesAndMessages) {
    struct Case {
        ProbeFailure failure;
        K kind;
        std::string title;
        std::string message;
    };
    const std::string label = "Sala (10.0.0.5:47474)";
    const std::vector<Case> cases{
        {ProbeFailure::refused("x"), K::notRunning, "Não há Kestrava Probe aberto em " + label,
         "Nada escuta na porta 47474 desse PC. Abra o Kestrava Probe nele (veja como preparar abaixo)."},
        {ProbeFailure::timeout("x"), K::noResponse, label + " não respondeu na porta 47474",
         "O PC pode estar desligado, fora desta rede ou sem o Kestrava Probe aberto. Se o Probe estiver aberto, "
         "aceite a liberação do firewall que ele oferece."},
        {ProbeFailure::noResponse("y"), K::noResponse, label + " não respondeu na porta 47474",
         "O PC pode estar desligado, fora desta rede ou sem o Kestrava Probe aberto. Se o Probe estiver aberto, "
         "aceite a liberação do firewall que ele oferece."},
        {ProbeFailure::unreachable("x"), K::unreachable, label + " está inalcançável por esta interface",
         "Confira o IP e a interface escolhida na barra de ferramentas."},
        {ProbeFailure::busy("  testando com 10.0.0.9\t"), K::busy, "O Kestrava Probe em " + label + " está ocupado",
         "testando com 10.0.0.9."},
        {ProbeFailure::busy("ocupado."), K::busy, "O Kestrava Probe em " + label + " está ocupado", "ocupado."},
        {ProbeFailure::busy(" \t "), K::busy, "O Kestrava Probe em " + label + " está ocupado",
         "Outro aparelho está testando contra ele agora. Tente de novo quando esse teste terminar."},
        {ProbeFailure::busy(std::nullopt), K::busy, "O Kestrava Probe em " + label + " está ocupado",
         "Outro aparelho está testando contra ele agora. Tente de novo quando esse teste terminar."},
        {ProbeFailure::incompatible("versão 2"), K::incompatible, "Versão do Kestrava Probe incompatível",
         "versão 2. Atualize o Kestrava Probe nesse PC e o Kestrava neste computador."},
        {ProbeFailure::incompatible(std::nullopt), K::incompatible, "Versão do Kestrava Probe incompatível",
         "Atualize o Kestrava Probe nesse PC e o Kestrava neste computador."},
    };
    for (const auto& c : cases) {
        const auto problem = ProbeProblem::from(c.failure, "10.0.0.5:47474", "Sala");
        EXPECT_EQ(problem.kind(), c.kind) << c.failure;
        EXPECT_EQ(problem.title(), c.title);
        EXPECT_EQ(problem.message(), c.message);
        EXPECT_EQ(std::string(problem.what()), c.title + ". " + c.message);
    }
    EXPECT_EQ(ProbeProblem::from(ProbeFailure::refused("x"), "10.0.0.5:47474", std::nullopt).title(),
              "Não há Kestrava Probe aberto em 10.0.0.5:47474");
    // A probe on another port is advised about that port.
    EXPECT_EQ(ProbeProblem::from(ProbeFailure::refused("x"), "10.0.0.5:50000", std::nullopt, 50000).message(),
              "Nada escuta na porta 50000 desse PC. Abra o Kestrava Probe nele (veja como preparar abaixo).");
    EXPECT_EQ(ProbeProblem::from(ProbeFailure::timeout("x"), "10.0.0.5:50000", std::nullopt, 50000).title(),
              "10.0.0.5:50000 não respondeu na porta 50000");
    EXPECT_EQ(ProbeFirewallAdvice::sentence(ProbeFirewallAdvice::Port::tcp, "Linux", 50000),
              "O Probe está rodando, mas o firewall do PC está bloqueando a porta TCP 50000: "
              "Libere a porta TCP 50000 no firewall desse PC e teste de novo.");
}

TEST(ProbeProblem, OtherFailuresAndErrorsKeepTheirOwnText) {
    for (const auto& failure :
         {ProbeFailure::stalled(6), ProbeFailure::closed(), ProbeFailure::limits("x"),
          ProbeFailure::probeError("c", "m"), ProbeFailure::udpBlocked("bloqueado"), ProbeFailure::socket("s"),
          ProbeFailure::interface("eth9"), ProbeFailure::protocolViolation("p")}) {
        const auto problem = ProbeProblem::from(failure, "10.0.0.5:47474", std::nullopt);
        EXPECT_EQ(problem.kind(), K::other);
        EXPECT_EQ(problem.title(), "Não foi possível testar com 10.0.0.5:47474");
        EXPECT_EQ(problem.message(), failure.errorDescription());
    }
    const auto plain = ProbeProblem::from(as(std::runtime_error("falhou a leitura")), "a:1", "N");
    EXPECT_EQ(plain.kind(), K::other);
    EXPECT_EQ(plain.title(), "Não foi possível testar com N (a:1)");
    EXPECT_EQ(plain.message(), "falhou a leitura");
    const ProbeProblem kept(K::tcpBlocked, "t", "m");
    EXPECT_EQ(ProbeProblem::from(as(kept), "outro:2", "Outro"), kept);
}

TEST(ProbeProblem, KindsReadOnlyTheirExactWordsAndSetupIsForTheUnanswered) {
    for (K kind : {K::notRunning, K::noResponse, K::tcpBlocked, K::unreachable, K::busy, K::incompatible, K::other}) {
        EXPECT_EQ(probeProblemKind(rawValue(kind)), kind);
        EXPECT_EQ(ProbeProblem(kind, "", "").suggestsSetup(), kind == K::notRunning || kind == K::noResponse);
    }
    EXPECT_EQ(probeProblemKind("notrunning"), std::nullopt);
    EXPECT_EQ(firewallPort("TCP"), ProbeFirewallAdvice::Port::tcp);
    EXPECT_EQ(firewallPort("udp"), std::nullopt);
}

TEST(ProbeFirewallAdvice, WindowsWordingForAbsentOrWindowsSystemsGenericOtherwise) {
    using P = ProbeFirewallAdvice::Port;
    const ProbeFirewallAdvice::Text windows{
        "O Probe está rodando, mas o firewall do Windows está bloqueando a porta UDP 47474",
        "No Probe, use o menu da bandeja → Liberar no Firewall (e deixe a rede do Windows como Privada)."};
    EXPECT_EQ(ProbeFirewallAdvice::blocked(P::udp, std::nullopt), windows);
    EXPECT_EQ(ProbeFirewallAdvice::blocked(P::udp, "Microsoft WINDOWS 11"), windows);
    for (std::string os : {"Linux 6.1", "macOS 14", ""})
        EXPECT_EQ(
            ProbeFirewallAdvice::blocked(P::udp, os),
            (ProbeFirewallAdvice::Text{"O Probe está rodando, mas o firewall do PC está bloqueando a porta UDP 47474",
                                       "Libere a porta UDP 47474 no firewall desse PC e teste de novo."}))
            << os;
    EXPECT_EQ(ProbeFirewallAdvice::sentence(P::tcp, "Linux"),
              "O Probe está rodando, mas o firewall do PC está bloqueando a porta TCP 47474: "
              "Libere a porta TCP 47474 no firewall desse PC e teste de novo.");
}

TEST(ProbeSpeedEngine, OnlyFirewallLikeFailuresMayBeBlocked) {
    EXPECT_TRUE(ProbeSpeedEngine::mayBeBlocked(as(ProbeFailure::refused("x"))));
    EXPECT_TRUE(ProbeSpeedEngine::mayBeBlocked(as(ProbeFailure::timeout("x"))));
    EXPECT_TRUE(ProbeSpeedEngine::mayBeBlocked(as(ProbeFailure::noResponse("x"))));
    EXPECT_TRUE(ProbeSpeedEngine::mayBeBlocked(as(ProbeFailure::closed())));
    EXPECT_FALSE(ProbeSpeedEngine::mayBeBlocked(as(ProbeFailure::unreachable("x"))));
    EXPECT_FALSE(ProbeSpeedEngine::mayBeBlocked(as(ProbeFailure::stalled(6))));
    EXPECT_FALSE(ProbeSpeedEngine::mayBeBlocked(as(ProbeFailure::busy(std::nullopt))));
    EXPECT_FALSE(ProbeSpeedEngine::mayBeBlocked(as(std::runtime_error("x"))));
}
