#pragma once
#include "ProbeMenuBar/Views/ProbeViewActions.hpp"
#include "ProbeMenuBar/Views/ProbeViewState.hpp"

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class FocusAnchor;
class LiveTestCard;
class LoadTestCard;
class OpenFailureNotice;
class ProbeHeader;
class TextLabel;
class ToggleSwitch;

// The tray panel: the probe's header, the card of the test running now, this
// computer's addresses, the latest series of tests, what still needs to be
// allowed, the login-item switch and the row of actions. It keeps no state of
// its own: apply() draws a state of the model, and every action goes out
// through ProbeViewActions.
class ProbeMenuContent : public QWidget {
public:
    static constexpr int panelWidth = 380;
    // How long a finished test's card waits for its record at most.
    static constexpr std::chrono::milliseconds liveCardHold{1500};

    explicit ProbeMenuContent(ProbeViewActions actions, QWidget* parent = nullptr);

    void apply(const ProbeViewState& state);
    const ProbeViewState& state() const { return state_; }
    // The clock of the latest series' age; the wall clock when unset.
    void setClock(std::function<std::chrono::system_clock::time_point()> now) { now_ = std::move(now); }

    struct RecordMark {
        const char* symbol;
        QColor color;
    };
    static RecordMark recordMark(const ProbeTestRecord& record);
    // The secondary line of a record in the latest series; none when no part applies.
    static std::optional<QString> detail(const ProbeTestRecord& record);
    // The line under "Tudo liberado".
    static QString okDetail(const ProbeViewState& state);
    static QString lastRoundTitle(std::size_t count);
    // The last two words joined, so that a wrapped line never ends with one
    // word alone ("parado no / Probe").
    static QString withoutOrphan(QString text);
    static QString lastRoundTrailing(const ProbeTestRecord& newest, std::chrono::system_clock::time_point now);
    // "Abre o registro (~/.local/state/Kestrava Probe/probe.log) no editor de texto"
    static QString logHelpText();

    ProbeHeader* header() const { return header_; }
    OpenFailureNotice* openFailureNotice() const { return openFailure_; }
    LiveTestCard* liveCard() const { return liveCard_; }
    LoadTestCard* loadCard() const { return loadCard_; }
    QWidget* addressSection() const { return addresses_; }
    QWidget* lastRoundSection() const { return lastRound_; }
    QWidget* permissionsSection() const { return permissions_; }
    TextLabel* loginDetailLabel() const { return loginDetail_; }
    ToggleSwitch* loginSwitch() const { return loginSwitch_; }
    QPushButton* welcomeButton() const { return welcomeButton_; }
    QPushButton* logButton() const { return logButton_; }
    QPushButton* aboutButton() const { return aboutButton_; }
    QPushButton* quitButton() const { return quitButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCard();
    void showAddresses();
    void showLastRound();
    void showPermissions();
    void showLoginItem();
    std::chrono::system_clock::time_point now() const;

    ProbeViewActions actions_;
    ProbeViewState state_;
    bool shownOnce_ = false;
    // The latest record when the live card came; the card stays after its
    // test until a newer one arrives.
    std::optional<ProbeTestRecord> lastBeforeLive_;
    bool holdingLive_ = false;
    QTimer holdTimer_;
    std::function<std::chrono::system_clock::time_point()> now_;

    FocusAnchor* focus_;
    QVBoxLayout* stack_;
    ProbeHeader* header_;
    OpenFailureNotice* openFailure_;
    QWidget* cardSlot_;
    LiveTestCard* liveCard_ = nullptr;
    LoadTestCard* loadCard_ = nullptr;
    QWidget* addresses_;
    QWidget* lastRound_;
    QWidget* permissions_;
    TextLabel* loginDetail_;
    ToggleSwitch* loginSwitch_;
    QPushButton* welcomeButton_;
    QPushButton* logButton_;
    QPushButton* aboutButton_;
    QPushButton* quitButton_;
};

}  // namespace kestrava
