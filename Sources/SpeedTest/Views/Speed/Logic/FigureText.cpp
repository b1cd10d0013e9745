#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

std::string FigureText::linkShare(double percent) { return Fmt::percent(percent, linkShareDecimals); }

std::string FigureText::loss(std::optional<double> percent) { return Fmt::percent(percent, lossDecimals); }

std::string FigureText::udpLoss(std::optional<double> percent) { return Fmt::percent(percent, udpLossDecimals); }

std::string FigureText::retransmit(std::optional<double> percent) { return Fmt::percent(percent, retransmitDecimals); }

}  // namespace kestrava
