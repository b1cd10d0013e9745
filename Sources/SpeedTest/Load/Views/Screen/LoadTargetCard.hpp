#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/ObserverList.hpp"
#include "DesignSystem/MenuButton.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadTargetTexts.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

class QBoxLayout;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QToolButton;

namespace kestrava {

class ActivitySpinner;
class LANSpeedModel;
class LoadModelWatch;
class LoadTestModel;
class OriginMenu;
class Popover;
class ProbeFacts;
class ProbeUpdateCenter;
class QualityBadge;
class TextLabel;

// The strip that names the probe the load test aims at: the running probe
// with its route while a run is active; otherwise the screen's target with
// its state, details, a new search and, with two probes or more, who
// measures and the menu that picks another probe.
class LoadTargetCard : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const DiscoveredProbe&)>;
    LoadTargetCard(LoadTestModel& model, LANSpeedModel& lan, std::optional<DiscoveredProbe> selected,
                   std::optional<NetworkContext> context, OnSelect onSelect, ProbeUpdateCenter* updates = nullptr,
                   QWidget* parent = nullptr);
    ~LoadTargetCard() override;
    void setSelected(std::optional<DiscoveredProbe> selected);
    void setContext(std::optional<NetworkContext> context);
    // Where the screen's last start was aimed: the model's problem, if any, is that probe's.
    void setLastStart(std::optional<IPv4Address> address);
    void refresh();

    // What the identity shows now: a probe's name, or the searching or
    // empty text.
    QString identityText() const { return identityText_; }
    // The state tag; none while our own run starts, or beside a start that cannot happen.
    QualityBadge* badge() const;
    QPushButton* nameButton() const { return nameButton_; }
    ProbeFacts* facts() const { return facts_; }
    QToolButton* refreshButton() const { return refresh_; }
    ActivitySpinner* spinner() const { return spinner_; }
    OriginMenu* originMenu() const { return origin_; }
    MenuButton* switchMenu() const { return switch_; }
    QMenu* switchEntries() const { return entries_; }
    void toggleDetails();

    // A listed probe as a load run would find it. One another of our tests
    // holds is busy here, though the list may show it free (it does for our
    // LAN test, on its own screen): the probe would turn the run away.
    // During our own run the probe it holds is the run's.
    static DiscoveredProbe asTarget(const DiscoveredProbe& probe, const LoadTestModel& model, const LANSpeedModel& lan);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyleName();
    void rebuildIdentity();
    void clearIdentity();
    void runningIdentity();
    void idleIdentity(const DiscoveredProbe& probe);
    void refreshMenu();
    void arrange();
    std::string identityKey() const;
    LoadTargetTexts::Readiness readinessOf(const DiscoveredProbe& probe) const;
    static QWidget* chip(LoadTargetTexts::Readiness readiness, QWidget* parent);

    LoadTestModel& model_;
    LANSpeedModel& lan_;
    std::optional<DiscoveredProbe> selected_;
    std::optional<NetworkContext> context_;
    OnSelect onSelect_;
    ProbeUpdateCenter* updates_;
    std::vector<std::pair<int, ObserverList::Token>> lanTokens_;
    std::unique_ptr<LoadModelWatch> watch_;
    QBoxLayout* outer_;
    QHBoxLayout* menus_;
    QHBoxLayout* identity_;
    QWidget* identityBox_;
    QString identityText_;
    std::string shownKey_;
    // Its tag may be made again by the update centre's badge beside it.
    QPointer<QualityBadge> badge_;
    QPushButton* nameButton_ = nullptr;
    ProbeFacts* facts_ = nullptr;
    Popover* popover_ = nullptr;
    QToolButton* refresh_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    OriginMenu* origin_ = nullptr;
    MenuButton* switch_ = nullptr;
    QMenu* entries_;
    std::vector<DiscoveredProbe> listed_;
    std::optional<IPv4Address> checked_;
    std::optional<IPv4Address> lastStart_;
};

}  // namespace kestrava
