#pragma once
#include <memory>
#include "DesignSystem/MenuButton.hpp"

class QMenu;

namespace kestrava {

class LANSpeedModel;
class ModelWatch;

// The destination menu: back to the network's probes, one entry per probe,
// and "Outro alvo…".
class ProbeSwitchMenu : public MenuButton {
    Q_OBJECT
public:
    explicit ProbeSwitchMenu(LANSpeedModel& model, QWidget* parent = nullptr);
    ~ProbeSwitchMenu() override;

    QMenu* entries() const { return menu_; }
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    LANSpeedModel& model_;
    QMenu* menu_;
    std::unique_ptr<ModelWatch> watch_;
};

}  // namespace kestrava
