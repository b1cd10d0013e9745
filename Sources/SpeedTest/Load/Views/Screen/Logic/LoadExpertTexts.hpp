#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"

namespace kestrava {

// Texts of the Expert load options: the mode tooltip, the totals under the
// traffic rows and the size choices.
class LoadExpertTexts {
public:
    static constexpr std::string_view churnCaption =
        "Cada conexão: abre, espera o Probe confirmar, faz um pedido, recebe a resposta e fecha (com RST, para não "
        "esgotar as portas do computador).";

    static std::string_view modeTooltip(bool active);
    // "Title: explanation", the explanation's first letter lowered.
    static std::string caption(std::string_view title, std::string_view explanation);
    static std::string openRateItem(std::int64_t perSecond);
    static std::string holdCheckItem(std::int64_t seconds);
    static std::string requestRateItem(double perSecond);
    // Absent when nothing would be asked. Products are taken in floating
    // point, so no setting can wrap them.
    static std::optional<std::string> requestsTotal(const LoadSettings& s);
    static std::string streamTotal(const LoadSettings& s);
    // The sizes up to maximum, the empty size always first.
    static std::vector<std::int64_t> sizeChoices(std::int64_t maximum);
};

}  // namespace kestrava
