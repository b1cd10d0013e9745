#include "SpeedTest/Views/Speed/LANDetailsCard.hpp"

#include "SpeedTest/Views/Speed/CommonDetails.hpp"
#include "SpeedTest/Views/Speed/Logic/DetailRow.hpp"

#include <QFrame>
#include <QVBoxLayout>

namespace kestrava {

LANDetailsCard::LANDetailsCard(const SpeedTestResult& result, QWidget* parent)
    : Card(QStringLiteral("Detalhes"), std::string("list.bullet.rectangle"), 16, nullptr, parent) {
    contentLayout()->setSpacing(8);
    own_ = new CommonDetails(DetailRow::lanRows(result), this);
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
