#include "SpeedTest/Views/LANResults/ProbeCPUNotice.hpp"

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

std::string ProbeCPUNotice::message(double average, std::optional<double> peak) {
    std::string text = "A CPU do PC do Probe ficou em " + Fmt::percent(average, 0) + " em média";
    if (peak) text += " (pico de " + Fmt::percent(*peak, 0) + ")";
    return text +
           ". Feche programas pesados nesse PC ou teste contra outro; a rede pode entregar mais do que o medido.";
}

ProbeCPUNotice::ProbeCPUNotice(double average, std::optional<double> peak, QWidget* parent)
    : InlineNotice(NoticeKind::warning, QStringLiteral("O PC do outro lado pode ser o gargalo"),
                   QString::fromStdString(message(average, peak)), std::nullopt, {}, parent) {}

}  // namespace kestrava
