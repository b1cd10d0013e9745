#include "SpeedTest/Views/Probe/Logic/ProbeUpdateBadgeContent.hpp"

#include <cmath>

namespace kestrava {

double ProbeUpdateBadgeContent::clampedProgress(double progress) noexcept {
    if (!std::isfinite(progress)) return 0;
    return progress < 0 ? 0 : progress > 1 ? 1 : progress;
}

int ProbeUpdateBadgeContent::percent(double progress) noexcept {
    // Rounded on the decimal value: 0.995 × 100 is 99.4999… in binary.
    const double scaled = clampedProgress(progress) * 100;
    const double nearest = std::round(scaled * 1e6) / 1e6;
    return static_cast<int>(std::round(nearest));
}

ProbeUpdateBadgeContent ProbeUpdateBadgeContent::of(const ProbeUpdateStatus& status) {
    ProbeUpdateBadgeContent c;
    if (const auto* s = status.get<ProbeUpdateStatus::Waiting>()) {
        c.leading = Leading::symbol;
        c.symbol = "arrow.down.circle.fill";
        c.text = s->version + " disponível";
        c.help = "Atualiza sozinho quando o Probe ficar livre (sem teste em andamento).";
    } else if (const auto* s = status.get<ProbeUpdateStatus::Updating>()) {
        c.leading = Leading::progress;
        c.progress = clampedProgress(s->progress);
        c.text = "atualizando para " + s->version + " · " + std::to_string(percent(s->progress)) + "%";
        c.help = "Enviando a versão nova, assinada; o Probe confere e reinicia sozinho.";
    } else if (const auto* s = status.get<ProbeUpdateStatus::Restarting>()) {
        c.leading = Leading::spinner;
        c.text = "reiniciando na " + s->version + "…";
    } else if (const auto* s = status.get<ProbeUpdateStatus::Updated>()) {
        c.shape = Shape::badge;
        c.quality = Quality::excellent;
        c.text = "atualizado · " + s->version;
    } else if (const auto* s = status.get<ProbeUpdateStatus::Manual>()) {
        c.shape = Shape::badge;
        c.quality = Quality::fair;
        // A probe that did not say its version gets no sentence about it.
        const bool known = !s->installed.empty() && s->installed != "?";
        c.text = known ? s->installed + " · atualize" : std::string("atualize");
        c.help = s->reason;
    } else if (const auto* s = status.get<ProbeUpdateStatus::Failed>()) {
        c.shape = Shape::badge;
        c.quality = Quality::poor;
        c.text = "atualização falhou";
        c.help = s->message;
    }
    return c;
}

ProbeUpdateBadgeContent::Placement ProbeUpdateBadgeContent::placement(
    const std::optional<ProbeUpdateStatus>& status) noexcept {
    if (!status) return Placement::tagOnly;
    if (status->is<ProbeUpdateStatus::Waiting>() || status->is<ProbeUpdateStatus::Manual>())
        return Placement::tagAndBadge;
    return Placement::badgeOnly;
}

}  // namespace kestrava
