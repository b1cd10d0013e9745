#include "SpeedTest/Views/Speed/InternetDetailsCard.hpp"

#include "SpeedTest/Views/Speed/CommonDetails.hpp"
#include "SpeedTest/Views/Speed/Logic/DetailRow.hpp"

#include <QFrame>
#include <QVBoxLayout>

namespace kestrava {

InternetDetailsCard::InternetDetailsCard(const SpeedTestResult& result, std::string serviceName, QWidget* parent)
    : Card(QStringLiteral("Detalhes"), std::string("list.bullet.rectangle"), 16, nullptr, parent) {
    contentLayout()->setSpacing(8);
    own_ = new CommonDetails(DetailRow::internetRows(result, serviceName), this);
    addContent(own_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    addContent(divider);
    common_ = new CommonDetails(result, this);
    addContent(common_);
}

}  // namespace kestrava
