#include "ProbeMenuBar/Views/LiveCardParts.hpp"

#include "DesignSystem/SelectableText.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "ProbeMenuBar/Views/PanelFonts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrava {
using detail::PanelFonts;
using detail::SelectableText;

QVBoxLayout* detail::LiveCardParts::stack(QWidget* card) {
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    return stack;
}

QLabel* detail::LiveCardParts::addTitleRow(QVBoxLayout* stack, std::initializer_list<QWidget*> leading, QWidget* card) {
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    QLabel* peer = SelectableText::make({}, PanelFonts::monospaced(TextStyle::callout), card);
    for (QWidget* widget : leading) title->addWidget(widget, 0, Qt::AlignVCenter);
    title->addStretch(1);
    title->addWidget(peer, 0, Qt::AlignVCenter);
    stack->addLayout(title);
    return peer;
}

void detail::LiveCardParts::addSideLines(QHBoxLayout* row, std::initializer_list<TextLabel*> lines) {
    auto* side = new QVBoxLayout;
    side->setSpacing(2);
    for (TextLabel* line : lines) {
        line->setLabelFont(Typography::font(TextStyle::caption));
        line->setTone(TextLabel::Tone::secondary);
        line->setTabularDigits(true);
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        side->addWidget(line, 0, Qt::AlignRight);
    }
    row->addLayout(side);
}

TextLabel* detail::LiveCardParts::addClientLine(QVBoxLayout* stack, QWidget* card) {
    auto* client = new TextLabel({}, card);
    client->setLabelFont(Typography::font(TextStyle::caption));
    client->setTone(TextLabel::Tone::tertiary);
    client->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack->addWidget(client);
    return client;
}

void detail::LiveCardParts::showClient(TextLabel* line, const std::optional<std::string>& client) {
    line->setText(client ? QString::fromStdString(*client) : QString());
    line->setVisible(client.has_value());
}

}  // namespace kestrava
