#include "SpeedTest/Load/Report/LoadReportError.hpp"

namespace kestrava {

std::string LoadReportError::description() const { return "Não foi possível gerar o laudo: " + reason; }

}  // namespace kestrava
