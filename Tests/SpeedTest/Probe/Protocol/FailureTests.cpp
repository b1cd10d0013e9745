#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "SpeedTest/Probe/Protocol/LoadEndReason.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadResult.hpp"

#include <nlohmann/json.hpp>

using namespace kestrava;
using F = ProbeFailure;

TEST(ProbeFailure, UserTexts) {
    const struct {
        ProbeFailure failure;
        std::string text;
    } cases[] = {
        {F::refused("10.0.0.9:47474"),
         "10.0.0.9:47474 recusou a conexão: o Kestrava Probe não está aberto nesse PC (porta TCP 47474)."},
        {F::refused("10.0.0.9:5000"),
         "10.0.0.9:5000 recusou a conexão: o Kestrava Probe não está aberto nesse PC (porta TCP 5000)."},
        {F::refused("10.0.0.9:5001/UDP"),
         "10.0.0.9:5001/UDP recusou a conexão: o Kestrava Probe não está aberto nesse PC (porta UDP 5001)."},
        {F::refused("Sala"), "Sala recusou a conexão: o Kestrava Probe não está aberto nesse PC (porta TCP 47474)."},
        {F::timeout("a:1"), "a:1 não respondeu a tempo."},
        {F::unreachable("a:1"), "a:1 está inalcançável por esta interface."},
        {F::interface("IP_BOUND_IF: x (19)"),
         "Não foi possível prender o teste à interface escolhida: IP_BOUND_IF: x (19)."},
        {F::stalled(5), "A transferência parou por mais de 5 s."},
        {F::noResponse("informações do Probe"), "O Kestrava Probe não respondeu a tempo (informações do Probe)."},
        {F::protocolViolation("x"), "Resposta inesperada do Kestrava Probe: x."},
        {F::busy(std::nullopt), "O Kestrava Probe está ocupado com o teste de outro aparelho."},
        // A probe's reason after the colon continues the sentence: a small
        // first word goes to lower case, names and acronyms keep theirs.
        {F::busy("Tente já"), "O Kestrava Probe está ocupado com o teste de outro aparelho: tente já."},
        {F::busy("Já há um Bombardeio em andamento nesta sessão."),
         "O Kestrava Probe está ocupado com o teste de outro aparelho: já há um Bombardeio em andamento nesta sessão."},
        {F::busy("Há um Bombardeio em andamento nesta sessão: O teste TCP fica para depois dele."),
         "O Kestrava Probe está ocupado com o teste de outro aparelho: há um Bombardeio em andamento nesta sessão: o "
         "teste TCP fica para depois dele."},
        {F::busy("O Kestrava Probe já atende 8 sessões de controle, o limite dele. Tente de novo em instantes."),
         "O Kestrava Probe está ocupado com o teste de outro aparelho: o Kestrava Probe já atende 8 sessões de "
         "controle, o limite dele. Tente de novo em instantes."},
        {F::busy("Bombardeio em andamento"),
         "O Kestrava Probe está ocupado com o teste de outro aparelho: Bombardeio em andamento."},
        // Exactly one full stop at the end; "?", "!" and an ellipsis stay.
        {F::busy(""), "O Kestrava Probe está ocupado com o teste de outro aparelho."},
        {F::busy("  \n"), "O Kestrava Probe está ocupado com o teste de outro aparelho."},
        {F::busy("Tente já. "), "O Kestrava Probe está ocupado com o teste de outro aparelho: tente já."},
        {F::busy("Tente de novo?"), "O Kestrava Probe está ocupado com o teste de outro aparelho: tente de novo?"},
        {F::busy("Espere!"), "O Kestrava Probe está ocupado com o teste de outro aparelho: Espere!"},
        {F::busy("Aguarde\u2026"), "O Kestrava Probe está ocupado com o teste de outro aparelho: Aguarde\u2026"},
        {F::limits("Aguarde..."), "O Kestrava Probe recusou os parâmetros do teste: Aguarde..."},
        {F::incompatible(std::nullopt), "Versão do Kestrava Probe incompatível com este app."},
        {F::incompatible("UDP 2 não é aceito"),
         "Versão do Kestrava Probe incompatível com este app: UDP 2 não é aceito."},
        {F::limits("m"), "O Kestrava Probe recusou os parâmetros do teste: m."},
        {F::limits("Este computador não tem descritores de arquivo suficientes para o Bombardeio."),
         "O Kestrava Probe recusou os parâmetros do teste: este computador não tem descritores de arquivo suficientes "
         "para o Bombardeio."},
        {F::limits("Campo streams negativo."),
         "O Kestrava Probe recusou os parâmetros do teste: campo streams negativo."},
        {F::limits("Kestrava 2 pede outro limite"),
         "O Kestrava Probe recusou os parâmetros do teste: Kestrava 2 pede outro limite."},
        {F::probeError(std::nullopt, std::nullopt), "O Kestrava Probe informou um erro."},
        // The code is named as one only when no message says more; a message
        // stands as its own sentence, never lower-cased after a colon.
        {F::probeError("peer", std::nullopt), "O Kestrava Probe informou um erro (código peer)."},
        {F::probeError("peer", ""), "O Kestrava Probe informou um erro (código peer)."},
        // A message of blanks is none; so is a code of blanks.
        {F::probeError(std::nullopt, "    "), "O Kestrava Probe informou um erro."},
        {F::probeError("peer", " \t "), "O Kestrava Probe informou um erro (código peer)."},
        {F::probeError("  ", "  "), "O Kestrava Probe informou um erro."},
        {F::probeError(std::nullopt, "  Plano de carga inválido  "),
         "O Kestrava Probe informou um erro. Plano de carga inválido."},
        {F::probeError(std::nullopt, "Plano de carga inválido."),
         "O Kestrava Probe informou um erro. Plano de carga inválido."},
        {F::probeError("peer", "Sem a apresentação do destino (welcome) ainda"),
         "O Kestrava Probe informou um erro. Sem a apresentação do destino (welcome) ainda."},
        {F::udpBlocked("bloqueado"), "bloqueado"},
        {F::socket("falhou"), "falhou"},
        {F::closed(),
         "O Kestrava Probe encerrou a conexão no meio do teste (o programa foi fechado ou o PC saiu da rede?)."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.failure.what(), c.text);
    EXPECT_NE(F::busy(std::nullopt), F::busy(""));
    EXPECT_EQ(F::busy("a"), F::busy("a"));
    EXPECT_NE(F::timeout("a"), F::refused("a"));
    EXPECT_EQ(rawValue(F::Kind::noResponse), "noResponse");
    EXPECT_EQ(rawValue(F::Kind::protocolViolation), "protocolViolation");
    EXPECT_EQ(rawValue(F::Kind::closed), "closed");
}

TEST(ProbeFailure, ErrnoMappingByName) {
    const std::string target = "10.0.0.9:5000";
    for (int e : {EADDRNOTAVAIL, ENETDOWN, ENETUNREACH, EHOSTDOWN, EHOSTUNREACH})
        EXPECT_EQ(F::connect(e, target), F::unreachable(target)) << e;
    EXPECT_EQ(F::connect(ETIMEDOUT, target), F::timeout(target));
    EXPECT_EQ(F::connect(ECONNREFUSED, target), F::refused(target));
    // A Portuguese text stands alone; only an untranslated one carries its number.
    EXPECT_EQ(F::connect(EACCES, target), F::socket(target + ": permissão negada"));
    EXPECT_EQ(F::connect(EADDRINUSE, target), F::socket(target + ": o endereço já está em uso"));
    EXPECT_EQ(F::connect(EBADF, target), F::socket(target + ": " + std::strerror(EBADF) + " (9)"));
    for (int e : {EPIPE, ECONNABORTED, ECONNRESET, ENOTCONN, ESHUTDOWN}) EXPECT_EQ(F::transfer(e), F::closed()) << e;
    for (int e : {ENETDOWN, ENETUNREACH, EHOSTDOWN, EHOSTUNREACH})
        EXPECT_EQ(F::transfer(e), F::unreachable("O PC do Probe")) << e;
    EXPECT_EQ(F::transfer(ETIMEDOUT), F::stalled(5));
    EXPECT_EQ(F::transfer(ENOBUFS), F::socket("Falha de rede: memória insuficiente"));
    EXPECT_EQ(F::transfer(EBADF),
              F::socket(std::string("Falha de rede: ") + std::strerror(EBADF) + " (" + std::to_string(EBADF) + ")"));
}

TEST(LoadEndReason, ProbeWordsTextsAndLabels) {
    EXPECT_EQ(loadEndReasonFromProbe("client"), LoadEndReason::user);
    EXPECT_EQ(loadEndReasonFromProbe("lost"), LoadEndReason::lost);
    for (const char* w : {"Client", "timeout", "user", "condition", ""}) EXPECT_FALSE(loadEndReasonFromProbe(w)) << w;
    EXPECT_EQ(nlohmann::json(LoadEndReason::controlClosed).dump(), "\"controlClosed\"");
    EXPECT_EQ(nlohmann::json("lost").get<LoadEndReason>(), LoadEndReason::lost);
    EXPECT_THROW((void)nlohmann::json("client").get<LoadEndReason>(), std::exception);
    EXPECT_EQ(label(LoadEndReason::user), "parado por você");

    ProbeLoadResult r;
    r.seconds = 2.5;
    EXPECT_EQ(nlohmann::json(r).dump(), R"({"seconds":2.5})");
    EXPECT_FALSE(r.endReason());
    r.reason = "time";
    EXPECT_EQ(r.endReason(), LoadEndReason::time);
    r.cpu = ProbeLoadResult::CPU{1.5, std::nullopt};
    EXPECT_EQ(nlohmann::json(r).get<ProbeLoadResult>(), r);
}
