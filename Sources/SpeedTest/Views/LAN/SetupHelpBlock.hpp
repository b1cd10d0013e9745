#pragma once
#include <QString>
#include <QWidget>
#include <optional>

namespace kestrava {

class TextLabel;

// Every guide to preparing a target has this one look on the LAN screen, the
// look of the probe setup block of the target card: a rounded inset in a
// faint LAN tint with a fine outline of the same tint. A heading names it
// where nothing around does; under a disclosure that already names it, none.
class SetupHelpBlock : public QWidget {
    Q_OBJECT
public:
    SetupHelpBlock(std::optional<QString> heading, QWidget* content, QWidget* parent = nullptr);

    TextLabel* heading() const { return heading_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextLabel* heading_ = nullptr;
    QWidget* content_;
};

}  // namespace kestrava
