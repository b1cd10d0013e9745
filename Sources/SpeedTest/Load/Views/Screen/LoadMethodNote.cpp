#include "SpeedTest/Load/Views/Screen/LoadMethodNote.hpp"

#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadScreenNotes.hpp"

namespace kestrava {

LoadMethodNote::LoadMethodNote(QWidget* parent)
    : TextLabel(
          QString::fromUtf8(LoadScreenNotes::methodNote.data(), static_cast<int>(LoadScreenNotes::methodNote.size())),
          parent) {
    setLabelFont(Typography::font(TextStyle::caption));
    setTone(TextLabel::Tone::tertiary);
    setMaxLines(0);
}

}  // namespace kestrava
