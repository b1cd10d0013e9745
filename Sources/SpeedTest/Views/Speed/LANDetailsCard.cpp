#include "SpeedTest/Views/Speed/LANDetailsCard.hpp"

#include "SpeedTest/Views/Speed/CommonDetails.hpp"
#include "SpeedTest/Views/Speed/Logic/DetailRow.hpp"

#include <tuple>

namespace kestrava {

LANDetailsCard::LANDetailsCard(const SpeedTestResult& result, QWidget* parent)
    : Card(QStringLiteral("Detalhes"), std::string("list.bullet.rectangle"), 16, nullptr, parent) {
    std::tie(own_, common_) = CommonDetails::fill(*this, DetailRow::lanRows(result), result);
}

}  // namespace kestrava
