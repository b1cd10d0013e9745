#pragma once
#include <QWidget>
#include <functional>

#include "Base/ObserverList.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

class QHBoxLayout;

namespace kestrava {

class ProbeUpdateCenter;
class ProbeUpdateBadge;

// A probe's tag (a version badge, a status chip) with its update badge beside
// it or in its place, following the update centre. Without a centre, or
// without a status for the probe, the tag alone. The centre must outlive it.
class ProbeTagWithUpdate : public QWidget {
    Q_OBJECT
public:
    using MakeTag = std::function<QWidget*(QWidget* parent)>;

    ProbeTagWithUpdate(DiscoveredProbe probe, MakeTag state, ProbeUpdateCenter* center, QWidget* parent = nullptr);
    ~ProbeTagWithUpdate() override;

    QWidget* tag() const { return tag_; }
    ProbeUpdateBadge* badge() const { return badge_; }
    void rebuild();

private:
    DiscoveredProbe probe_;
    MakeTag state_;
    ProbeUpdateCenter* center_;
    ObserverList::Token token_{};
    QHBoxLayout* row_;
    QWidget* tag_ = nullptr;
    ProbeUpdateBadge* badge_ = nullptr;
};

}  // namespace kestrava
