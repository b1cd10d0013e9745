#pragma once
#include <QWidget>

#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateStatus.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeUpdateBadgeContent.hpp"

namespace kestrava {

// One probe's update status: a tinted chip while the update is pending or
// running, the design system's badge once it is over.
class ProbeUpdateBadge : public QWidget {
    Q_OBJECT
public:
    explicit ProbeUpdateBadge(const ProbeUpdateStatus& status, QWidget* parent = nullptr);

    const ProbeUpdateBadgeContent& content() const { return content_; }
    QWidget* leadingView() const { return leading_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ProbeUpdateBadgeContent content_;
    QWidget* leading_ = nullptr;
};

}  // namespace kestrava
