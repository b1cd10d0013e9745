#pragma once
#include <QWidget>
#include <memory>

namespace kestrava {

class ActivitySpinner;
class LANSpeedModel;
class ModelWatch;
class QualityBadge;
class SymbolView;
class TextLabel;

// What answers at the typed probe address: found, blocked, checking or
// nothing; empty otherwise.
class ManualProbeStatusLine : public QWidget {
    Q_OBJECT
public:
    explicit ManualProbeStatusLine(LANSpeedModel& model, QWidget* parent = nullptr);
    ~ManualProbeStatusLine() override;

    enum class State { empty, found, blocked, checking, nothing };
    State state() const { return state_; }
    QString text() const;
    void refresh();

private:
    LANSpeedModel& model_;
    State state_ = State::empty;
    SymbolView* symbol_;
    ActivitySpinner* spinner_;
    TextLabel* title_;
    TextLabel* detail_;
    QualityBadge* busy_;
    std::unique_ptr<ModelWatch> watch_;
};

}  // namespace kestrava
