#pragma once
#include "SpeedTest/Results/SpeedTestKind.hpp"
#include "SpeedTest/Views/Speed/Logic/MethodText.hpp"

#include <QWidget>

class QLabel;
class QToolButton;

namespace kestrava {

// "Como medimos": a collapsed disclosure whose paragraph explains how the
// test of its kind was measured.
class MethodNote : public QWidget {
public:
    MethodNote(SpeedTestKind kind, bool probe, MethodText::Service service = {}, QWidget* parent = nullptr);

    void setProbe(bool probe);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* toggle() const { return toggle_; }
    QLabel* text() const { return text_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();

    SpeedTestKind kind_;
    bool probe_;
    MethodText::Service service_;
    QToolButton* toggle_;
    QLabel* text_;
};

}  // namespace kestrava
