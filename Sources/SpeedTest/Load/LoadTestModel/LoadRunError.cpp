#include "SpeedTest/Load/LoadTestModel/LoadRunError.hpp"

namespace kestrava {

LoadRunError::LoadRunError(std::optional<std::string> version)
    : version_(std::move(version)),
      message_("O Probe desse PC (versão " + version_.value_or("1.0.0") +
               ") não tem o Bombardeio. Instale o Kestrava Probe 1.1.0 ou mais novo nele e tente de novo.") {}

}  // namespace kestrava
