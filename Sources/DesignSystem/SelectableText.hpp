#pragma once
#include <QFont>
#include <QLabel>
#include <QString>

#include "DesignSystem/TextLabel.hpp"

namespace kestrava::detail {

// A plain-text label whose text the mouse can select: the client addresses of
// the cards, the probe's facts, the method notes. Never read as markup.
//
// Its text is in the given tone of the window it is in (`make` gives the
// secondary one), taken again whenever the palette around it changes. The
// tone is carried by the label's own placeholder role, which a label never
// uses for a placeholder: a caller that sets the foreground role to the
// window text has the primary tone instead.
class SelectableText : public QLabel {
public:
    SelectableText(const QString& text, const QFont& font, TextLabel::Tone tone, QWidget* parent);

    // In the secondary tone, at the size of its text.
    static QLabel* make(const QString& text, const QFont& font, QWidget* parent);

    TextLabel::Tone tone() const { return tone_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    TextLabel::Tone tone_;
    bool applying_ = false;
};

}  // namespace kestrava::detail
