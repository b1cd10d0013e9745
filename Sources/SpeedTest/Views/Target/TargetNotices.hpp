#pragma once
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Views/Target/Logic/TargetNoticeRules.hpp"

class QLabel;
class QTimer;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class LANSpeedModel;
class ModelWatch;

// The short notices under the chosen destination; empty and without height
// when none applies.
class TargetNotices : public QWidget {
    Q_OBJECT
public:
    TargetNotices(LANSpeedModel& model, std::optional<NetworkContext> context, QWidget* parent = nullptr);
    ~TargetNotices() override;

    void setContext(std::optional<NetworkContext> context);
    static TargetNoticeRules::Input input(const LANSpeedModel& model, const std::optional<NetworkContext>& context);
    const std::vector<TargetNotice>& shown() const { return shown_; }
    // The "Ok" of the vanished probe, while shown.
    QPushButton* dismissButton() const { return dismiss_; }
    // The one wrapping text of the firewall notice, while shown.
    QLabel* firewallText() const { return firewall_ ? firewall_->first : nullptr; }
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintFirewallText();

    LANSpeedModel& model_;
    std::optional<NetworkContext> context_;
    QVBoxLayout* column_;
    std::vector<TargetNotice> shown_;
    QPushButton* dismiss_ = nullptr;
    // The label and its (title, message), coloured again when the palette changes.
    std::optional<std::pair<QLabel*, std::pair<QString, QString>>> firewall_;
    QTimer* expiry_;
    std::unique_ptr<ModelWatch> watch_;
};

}  // namespace kestrava
