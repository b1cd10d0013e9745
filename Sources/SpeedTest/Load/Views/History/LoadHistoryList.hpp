#pragma once
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "DesignSystem/DisclosureToggle.hpp"

#include "Base/ObserverList.hpp"
#include "DesignSystem/Desktop/FileRevealer.hpp"
#include "SpeedTest/Results/Uuid.hpp"

class QAbstractButton;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrava {

class LoadTestModel;
class SaveDialog;
struct LoadRunSummary;

// The earlier load runs in a group that starts closed: the count in its
// heading, the newest 30 lines, each reopening its run in the result card (not
// during a run) and carrying a menu to export or delete it, and a link that
// shows the history file in its folder. A failed save of the history, a
// failed export or a failed reveal shows a notice above the group.
class LoadHistoryList : public QWidget {
    Q_OBJECT
public:
    using Reveal = std::function<void(const std::filesystem::path&, std::function<void(FileRevealer::Outcome)>)>;

    LoadHistoryList(LoadTestModel& model, SaveDialog& saveDialog, QWidget* parent = nullptr);
    ~LoadHistoryList() override;

    // In place of the desktop's file manager (tests).
    void setReveal(Reveal reveal) { reveal_ = std::move(reveal); }

    bool expanded() const { return expanded_; }
    void setExpanded(bool on);
    // The menu of a shown line, opened at the line; null past the lines.
    QMenu* menuFor(std::size_t line);
    void revealFile();
    std::filesystem::path historyFile() const;

    DisclosureToggle* heading() const { return heading_; }
    const std::vector<QAbstractButton*>& lines() const { return lines_; }
    // The line of the run the result card shows, if it is listed.
    std::optional<std::size_t> markedLine() const { return marked_; }
    QPushButton* revealButton() const { return revealButton_; }
    // The notices on show, their messages in order.
    std::vector<std::string> notices() const;

private:
    void rebuild();
    void rebuildNotices();
    void exportRun(std::size_t line, const Uuid& id, bool csv);
    // The run of a line, while the history still holds it there.
    const LoadRunSummary* runAt(std::size_t line, const Uuid& id) const;

    LoadTestModel& model_;
    SaveDialog& saveDialog_;
    FileRevealer* revealer_;
    Reveal reveal_;
    bool expanded_ = false;
    std::optional<std::string> exportError_;
    std::optional<std::string> revealError_;
    std::vector<std::pair<ObserverList*, ObserverList::Token>> historyTokens_;
    std::vector<std::pair<int, ObserverList::Token>> modelTokens_;

    QVBoxLayout* notices_;
    DisclosureToggle* heading_;
    QWidget* content_;
    QVBoxLayout* rows_;
    QPushButton* revealButton_;
    std::vector<QAbstractButton*> lines_;
    std::vector<Uuid> lineIds_;
    std::optional<std::size_t> marked_;
};

}  // namespace kestrava
