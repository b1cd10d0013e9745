#include "SpeedTest/Views/Probe/ProbeFacts.hpp"

#include <QFontMetrics>
#include <QLabel>

#include "DesignSystem/SelectableText.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"

namespace kestrava {

ProbeFacts::ProbeFacts(const std::vector<std::vector<std::string>>& variants, QWidget* parent)
    : QWidget(parent),
      label_(new detail::SelectableText({}, Typography::font(TextStyle::callout), TextLabel::Tone::secondary, this)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setVariants(variants);
}

void ProbeFacts::setVariants(const std::vector<std::vector<std::string>>& variants) {
    lines_.clear();
    for (const auto& v : variants) lines_.push_back(QString::fromStdString(ProbeText::joined(v)));
    updateGeometry();
    choose();
}

QString ProbeFacts::shownText() const { return shown_ < 0 ? QString() : lines_.at(shown_); }

int ProbeFacts::fittingIndex(const QStringList& lines, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    for (int i = 0; i < lines.size(); ++i)
        if (metrics.horizontalAdvance(lines.at(i)) <= width) return i;
    return -1;
}

int ProbeFacts::widthFor(int room) const {
    // The label's own margins: a line that fits the advance fits the label.
    const int i = fittingIndex(lines_, label_->font(), room - 2);
    return i < 0 ? 0 : QFontMetrics(label_->font()).horizontalAdvance(lines_.at(i)) + 2;
}

int ProbeFacts::shortestWidth() const {
    const QFontMetrics metrics(label_->font());
    int least = 0;
    for (const auto& line : lines_) {
        const int width = metrics.horizontalAdvance(line) + 2;
        if (least == 0 || width < least) least = width;
    }
    return least;
}

QSize ProbeFacts::sizeHint() const {
    const QFontMetrics metrics(label_->font());
    const int width = lines_.isEmpty() ? 0 : metrics.horizontalAdvance(lines_.front());
    return {width + 2, metrics.height()};
}

void ProbeFacts::resizeEvent(QResizeEvent*) { choose(); }

void ProbeFacts::showEvent(QShowEvent*) { choose(); }

void ProbeFacts::choose() {
    // The label's own margins: a line that fits the advance fits the label.
    shown_ = fittingIndex(lines_, label_->font(), width() - 2);
    label_->setText(shownText());
    label_->setVisible(shown_ >= 0);
    label_->setGeometry(0, 0, width(), height());
}

}  // namespace kestrava
