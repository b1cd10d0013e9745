#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"

#include <QHBoxLayout>

#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateCenter.hpp"
#include "SpeedTest/Views/Probe/ProbeUpdateBadge.hpp"

namespace kestrava {

ProbeTagWithUpdate::ProbeTagWithUpdate(DiscoveredProbe probe, MakeTag state, ProbeUpdateCenter* center, QWidget* parent)
    : QWidget(parent),
      probe_(std::move(probe)),
      state_(std::move(state)),
      center_(center),
      row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (center_) token_ = center_->observe([this] { rebuild(); });
    rebuild();
}

ProbeTagWithUpdate::~ProbeTagWithUpdate() {
    if (center_) center_->removeObserver(token_);
}

void ProbeTagWithUpdate::rebuild() {
    delete tag_;
    delete badge_;
    tag_ = nullptr;
    badge_ = nullptr;
    std::optional<ProbeUpdateStatus> status;
    if (center_)
        if (auto it = center_->statuses().find(probe_.address); it != center_->statuses().end()) status = it->second;
    const auto placement = ProbeUpdateBadgeContent::placement(status);
    if (placement != ProbeUpdateBadgeContent::Placement::badgeOnly && state_) {
        tag_ = state_(this);
        if (tag_) row_->addWidget(tag_, 0, Qt::AlignVCenter);
    }
    if (placement != ProbeUpdateBadgeContent::Placement::tagOnly) {
        badge_ = new ProbeUpdateBadge(*status, this);
        row_->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    updateGeometry();
}

}  // namespace kestrava
