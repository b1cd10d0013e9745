#include "SpeedTest/Load/Views/Screen/Logic/LoadScreenNotice.hpp"

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

LoadScreenNotice LoadScreenNotice::outdatedProbe(std::string_view displayName,
                                                 const std::optional<std::string>& version) {
    return {.kind = NoticeKind::warning,
            .title = "Atualize o Kestrava Probe de " + std::string(displayName),
            .message = "Ele está na versão " + version.value_or("1.0.0") +
                       ", que ainda não tem o Bombardeio. Os testes da Rede local continuam funcionando com ele."};
}

LoadScreenNotice LoadScreenNotice::throughputDropped(std::string_view alert) {
    return {
        .kind = NoticeKind::warning,
        .title = "A velocidade caiu durante o teste",
        .message = std::string(alert) +
                   ". A rede não está conseguindo manter a velocidade medida no começo enquanto as conexões sobem."};
}

std::optional<LoadScreenNotice> LoadScreenNotice::aboveCapacity(bool hasSample, std::int64_t lastActive,
                                                                std::int64_t level, std::int64_t maxConnections) {
    if (!hasSample || lastActive >= level || maxConnections >= level) return std::nullopt;
    return LoadScreenNotice{.kind = NoticeKind::info,
                            .title = "Alvo acima do limite",
                            .message = "Este computador e o Probe aguentam até " + Fmt::integer(maxConnections) +
                                       " conexões com o mesmo destino."};
}

std::optional<LoadScreenNotice> LoadScreenNotice::startBlocked(const std::optional<std::string>& startIssue,
                                                               bool explainedElsewhere) {
    if (!startIssue || explainedElsewhere) return std::nullopt;
    return LoadScreenNotice{.kind = NoticeKind::info, .title = *startIssue, .message = {}};
}

std::chrono::seconds LoadScreenNotice::discoveryPause(bool noProbes, bool someBlocked) {
    return std::chrono::seconds(noProbes || someBlocked ? 5 : 15);
}

}  // namespace kestrava
