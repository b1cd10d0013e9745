#pragma once
#include "ProbeMenuBar/Views/ProbeViewState.hpp"

#include <QColor>
#include <QPalette>
#include <QWidget>

class QLabel;

namespace kestrava {

class StatusDot;
class TextLabel;

// The top of the panel: the probe's icon and name, and a dot in the state's
// colour beside the model's headline. The dot pulses while a test runs.
class ProbeHeader : public QWidget {
public:
    explicit ProbeHeader(QWidget* parent = nullptr);

    void apply(const ProbeViewState& state);
    // Failed server, then a load test, a test, a problem, a starting server
    // (the secondary colour), else ready.
    static QColor dotColor(const ProbeViewState& state, const QPalette& palette);

    StatusDot* dot() const { return dot_; }
    TextLabel* headlineLabel() const { return headline_; }
    QColor shownDotColor() const { return dotColor_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* icon_;
    StatusDot* dot_ = nullptr;
    TextLabel* headline_;
    ProbeViewState state_;
    QColor dotColor_;
};

}  // namespace kestrava
