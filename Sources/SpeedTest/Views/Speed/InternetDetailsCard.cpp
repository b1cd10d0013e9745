#include "SpeedTest/Views/Speed/InternetDetailsCard.hpp"

#include "SpeedTest/Views/Speed/CommonDetails.hpp"
#include "SpeedTest/Views/Speed/Logic/DetailRow.hpp"

#include <tuple>

namespace kestrava {

InternetDetailsCard::InternetDetailsCard(const SpeedTestResult& result, const std::string& serviceName, QWidget* parent)
    : Card(QStringLiteral("Detalhes"), std::string("list.bullet.rectangle"), 16, nullptr, parent) {
    std::tie(own_, common_) = CommonDetails::fill(*this, DetailRow::internetRows(result, serviceName), result);
}

}  // namespace kestrava
