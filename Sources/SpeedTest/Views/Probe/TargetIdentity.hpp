#pragma once
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Base/ObserverList.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

class QHBoxLayout;
class QPushButton;

namespace kestrava {

class LANSpeedModel;
class Popover;
class ProbeFacts;
class ProbeUpdateCenter;

// The line that names the destination of the next LAN test: a discovered
// probe (searching, none, several, one chosen), a probe at a typed address,
// or an OpenSpeedTest server. It follows the LAN model.
class TargetIdentity : public QWidget {
    Q_OBJECT
public:
    TargetIdentity(LANSpeedModel& model, std::optional<NetworkContext> context, ProbeUpdateCenter* center = nullptr,
                   QWidget* parent = nullptr);
    ~TargetIdentity() override;

    void setContext(std::optional<NetworkContext> context);

    // The fact lists of the typed-address form.
    static std::vector<std::vector<std::string>> manualFacts(const LANSpeedModel& model);
    // The OpenSpeedTest form's single fact.
    static std::string openSpeedTestText(const LANSpeedModel& model, const std::optional<NetworkContext>& context);

    // What the line shows now (for the owner's tests and accessibility).
    QString titleText() const { return title_; }
    ProbeFacts* facts() const { return facts_; }
    QPushButton* nameButton() const { return nameButton_; }
    QWidget* badge() const { return badge_; }
    bool showsDetails() const { return popover_ != nullptr; }
    Popover* popover() const { return popover_; }
    void toggleDetails();

    // The width the line asks for: its parts beside the facts, and room for
    // its shortest line of facts (which holds the address); the longer lines
    // take what is left. Read from the parts, whether or not they are shown yet.
    int neededWidth() const;

signals:
    // The line was built anew: what it asks for may have changed.
    void lineChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void styleName();
    void fitFacts(int width);
    void rebuild();
    void clear();
    void discovered();
    void probeLine(const DiscoveredProbe& probe);
    void line(const std::string& symbol, const std::string& title,
              const std::vector<std::vector<std::string>>& variants, const std::string& help, QWidget* badge);
    QWidget* manualBadge();
    void addSymbol(const std::string& name);

    LANSpeedModel& model_;
    std::optional<NetworkContext> context_;
    ProbeUpdateCenter* center_;
    std::vector<std::pair<int, ObserverList::Token>> tokens_;
    QHBoxLayout* row_;
    QString title_;
    ProbeFacts* facts_ = nullptr;
    QPushButton* nameButton_ = nullptr;
    QWidget* badge_ = nullptr;
    Popover* popover_ = nullptr;
    std::optional<DiscoveredProbe> shownProbe_;
};

}  // namespace kestrava
