#pragma once
#include "Base/ObserverList.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "SpeedTest/Views/Speed/Logic/MethodText.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedFigures.hpp"

#include <optional>
#include <string>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace kestrava {

class BufferbloatCard;
class InternetDetailsCard;
class InternetSpeedModel;
class MethodNote;
class NetworkSelection;
class SpeedHeroCard;
class SpeedMetricsGrid;
class SpeedStartButton;
class SpeedSummaryCard;

// The internet speed-test screen: a view over the internet model and the
// network selection (both must outlive it). It runs no work of its own: the
// start button starts the model's test on the selected interface and stops it.
class InternetSpeedView : public PageScaffold {
    // No Q_OBJECT: moc cannot read the C++20 headers of the models.
public:
    InternetSpeedView(InternetSpeedModel& model, NetworkSelection& selection, MethodText::Service service = {},
                      QWidget* parent = nullptr);
    ~InternetSpeedView() override;

    // Redraws from the model and the selection (it follows both by itself).
    void refresh();
    // Starts with the selection's context; nothing without one.
    void startTest();

    SpeedHeroCard* hero() const { return hero_; }
    SpeedStartButton* startButton() const { return button_; }
    SpeedMetricsGrid* grid() const { return grid_; }
    MethodNote* methodNote() const { return method_; }
    QWidget* notices() const { return notices_; }
    SpeedSummaryCard* summary() const { return summary_; }
    BufferbloatCard* bufferbloat() const { return bufferbloat_; }
    InternetDetailsCard* details() const { return details_; }
    QWidget* placeholder() const { return placeholder_; }
    const SpeedFigures& figures() const { return figures_; }
    std::string idleCaption() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshNotices();
    void refreshResults();
    void placeResultRow();

    InternetSpeedModel& model_;
    NetworkSelection& selection_;
    MethodText::Service service_;
    std::vector<ObserverList::Token> modelTokens_;
    ObserverList::Token selectedToken_ = 0, interfacesToken_ = 0;

    QWidget* notices_;
    QVBoxLayout* noticeLayout_;
    SpeedStartButton* button_;
    SpeedHeroCard* hero_;
    SpeedMetricsGrid* grid_;
    QWidget* results_;
    QVBoxLayout* resultLayout_;
    QBoxLayout* resultRow_ = nullptr;
    MethodNote* method_;
    SpeedSummaryCard* summary_ = nullptr;
    BufferbloatCard* bufferbloat_ = nullptr;
    InternetDetailsCard* details_ = nullptr;
    QWidget* placeholder_ = nullptr;
    SpeedFigures figures_;
    std::string noticeKey_;
    std::string resultKey_;
};

}  // namespace kestrava
