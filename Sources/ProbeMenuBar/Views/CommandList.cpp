#include "ProbeMenuBar/Views/CommandList.hpp"

#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrava {
using detail::LayoutSweep;

namespace {

// A wrapped line as tall as its text at the width it has (a plain wrapped
// label asks for room for twice its lines).
class CommandText : public QLabel {
public:
    CommandText(const QString& text, const QFont& font, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(font);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text);
    }
    QSize sizeHint() const override {
        QSize size = QLabel::sizeHint();
        if (width() > 0) size.setHeight(heightForWidth(width()));
        return size;
    }
    QSize minimumSizeHint() const override { return {24, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        if (heightForWidth(width()) != height()) updateGeometry();
    }
};

}  // namespace

CommandList::CommandList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 6, 6);
    layout->setSpacing(4);
    // As tall as its lines, never more.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setVisible(false);
}

void CommandList::setCommands(const std::vector<std::string>& commands) {
    if (commands == commands_ && layout()->count() == static_cast<int>(commands.size())) return;
    commands_ = commands;
    LayoutSweep::clear(layout());
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(Typography::pointSize(TextStyle::caption));
    for (const std::string& command : commands_) {
        const QString text = QString::fromStdString(command);
        auto* row = new QWidget(this);
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* label = new CommandText(text, mono, row);
        auto* copy = new CopyButton(text, row);
        copy->setToolTip(QStringLiteral("Copiar o comando"));
        copy->setAccessibleName(QStringLiteral("Copiar: ") + text);
        line->addWidget(label, 1);
        line->addWidget(copy, 0, Qt::AlignTop);
        layout()->addWidget(row);
    }
    setVisible(!commands_.empty());
}

std::vector<QLabel*> CommandList::texts() const {
    std::vector<QLabel*> list;
    for (QLabel* label : findChildren<QLabel*>())
        if ((label->textInteractionFlags() & Qt::TextSelectableByMouse) && label->isVisibleTo(this))
            list.push_back(label);
    return list;
}

std::vector<CopyButton*> CommandList::copyButtons() const {
    std::vector<CopyButton*> list;
    for (CopyButton* button : findChildren<CopyButton*>())
        if (button->isVisibleTo(this)) list.push_back(button);
    return list;
}

void CommandList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::separator(palette()), 1));
    p.setBrush(Theme::withOpacity(Theme::secondary(palette()), 0.08));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace kestrava
