#pragma once
#include "Base/ObserverList.hpp"
#include "DesignSystem/Logic/NetworkRequirement.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace kestrava {

class InlineNotice;
class NetworkSelection;

// The notice at the top of a measurement screen about its network: one
// InlineNotice, or nothing (hidden, taking no space). The selection must
// outlive the widget.
class NetworkRequirementNotice : public QWidget {
    // No Q_OBJECT: moc cannot read the C++20 headers of the network models.
public:
    // Opens a settings page URL; by default through SystemSettings' commands.
    using Opener = std::function<void(const std::string& url)>;

    NetworkRequirementNotice(NetworkSelection& selection, bool needsLocalNetwork, QWidget* parent = nullptr);
    NetworkRequirementNotice(NetworkSelection& selection, bool needsLocalNetwork, Opener opener,
                             QWidget* parent = nullptr);
    ~NetworkRequirementNotice() override;

    const std::optional<NetworkRequirement>& requirement() const { return requirement_; }
    InlineNotice* notice() const { return notice_; }
    void refresh();

    // Runs the first command of the page that the desktop has; false when none.
    static bool openSettingsPage(const std::string& url);

private:
    NetworkSelection& selection_;
    bool needsLocalNetwork_;
    Opener opener_;
    ObserverList::Token selectedToken_ = 0, localToken_ = 0, interfacesToken_ = 0;
    std::optional<NetworkRequirement> requirement_;
    InlineNotice* notice_ = nullptr;
};

}  // namespace kestrava
