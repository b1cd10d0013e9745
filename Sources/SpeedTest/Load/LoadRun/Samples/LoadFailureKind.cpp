#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"

#include <algorithm>

namespace kestrava {

using Engine = load::LoadFailureKind;

namespace {

struct Row {
    std::string_view raw;
    Engine engine;
    std::string_view title;
    std::string_view meaning;
};

constexpr std::array<Row, 12> rows{{
    {"connectTimeout", Engine::connectTimeout, "Tempo esgotado ao conectar",
     "O pedido de conexão (SYN) não teve resposta: fila cheia no Probe, tabela de conexões cheia no roteador ou "
     "firewall, ou perda de pacotes."},
    {"refused", Engine::refused, "Conexão recusada",
     "O sistema do Probe ou um firewall no caminho respondeu com recusa: fila de conexões pendentes cheia, porta "
     "fechada ou uma regra que rejeita a conexão."},
    {"unreachable", Engine::unreachable, "Destino inalcançável",
     "Sem rota ou sem resposta de ARP para o Probe: o cabo, o Wi-Fi ou o switch deixou de entregar."},
    {"acceptTimeout", Engine::acceptTimeout, "Probe não confirmou a tempo",
     "O TCP abriu, mas o programa do Probe demorou mais de 5 s para atender: PC do Probe sobrecarregado."},
    {"probeLimit", Engine::probeLimit, "Limite do Probe", "O Probe chegou ao máximo de conexões que aceita."},
    {"probeRefused", Engine::probeRefused, "Recusada pelo Probe",
     "O Probe não reconheceu a sessão (o Bombardeio pode ter terminado no Probe)."},
    {"reset", Engine::reset, "Derrubada (reset)",
     "A conexão foi derrubada com RST no meio do caminho: firewall, roteador ou o próprio Probe."},
    {"closedByPeer", Engine::closedByPeer, "Fechada pelo outro lado",
     "A conexão foi encerrada sem aviso pelo outro lado ou por algo no caminho."},
    {"stalled", Engine::stalled, "Travada (sem resposta)",
     "A conexão continua aberta, mas parou de responder: comum quando um roteador ou firewall descarta a conexão da "
     "tabela sem avisar."},
    {"localPorts", Engine::localPorts, "Portas deste computador esgotadas",
     "Este computador usa uma porta local por conexão com o mesmo destino; acabaram as portas livres."},
    {"localDescriptors", Engine::localDescriptors, "Limite de arquivos deste computador",
     "O sistema não deixou abrir mais conexões neste app."},
    {"other", Engine::other, "Outros erros", "Outro erro do sistema."},
}};

const Row& row(LoadFailureKind kind) { return rows[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view rawValue(LoadFailureKind kind) { return row(kind).raw; }

std::optional<LoadFailureKind> loadFailureKind(std::string_view text) {
    for (auto kind : allLoadFailureKinds)
        if (row(kind).raw == text) return kind;
    return std::nullopt;
}

std::string_view title(LoadFailureKind kind) { return row(kind).title; }
std::string_view meaning(LoadFailureKind kind) { return row(kind).meaning; }
bool isLocal(LoadFailureKind kind) {
    return kind == LoadFailureKind::localPorts || kind == LoadFailureKind::localDescriptors;
}
load::LoadFailureKind engineKind(LoadFailureKind kind) { return row(kind).engine; }

std::uint64_t count(const load::LoadFailureCounts& counts, LoadFailureKind kind) { return counts[engineKind(kind)]; }

std::vector<std::pair<LoadFailureKind, std::uint64_t>> breakdown(const load::LoadFailureCounts& counts) {
    std::vector<std::pair<LoadFailureKind, std::uint64_t>> out;
    for (auto kind : allLoadFailureKinds)
        if (auto n = count(counts, kind); n != 0) out.emplace_back(kind, n);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

load::LoadFailureCounts delta(const load::LoadFailureCounts& now, const load::LoadFailureCounts& earlier) {
    load::LoadFailureCounts out;
    for (std::size_t i = 0; i < load::loadFailureKindCount; ++i) {
        const auto k = static_cast<Engine>(i);
        out[k] = now[k] >= earlier[k] ? now[k] - earlier[k] : 0;
    }
    return out;
}

}  // namespace kestrava
