#include "DesignSystem/Card.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kestrava {

Card::Card(std::optional<QString> title, std::optional<std::string> systemImage, double padding, QWidget* accessory,
           QWidget* parent)
    : QWidget(parent), accessory_(accessory), padding_(padding) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack_ = new QVBoxLayout(this);
    int pad = static_cast<int>(std::lround(padding));
    // Two extra points at the bottom hold the card's shadow.
    stack_->setContentsMargins(pad, pad, pad, pad + 2);
    stack_->setSpacing(12);
    // Parts keep to the top by a trailing stretch, not by a top-aligned
    // layout: that one holds them to their size hint, the width at which
    // their texts are widest, so narrower they wrap onto more lines and
    // overlap one another.
    stack_->addStretch(1);
    if (title || accessory) {
        headerRow_ = new QWidget(this);
        auto* row = new QHBoxLayout(headerRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        if (title) {
            QFont headline = Typography::font(TextStyle::headline);
            // A label: the icon 6 points before its title.
            auto* label = new QHBoxLayout;
            label->setSpacing(6);
            if (systemImage) {
                symbol_ = new SymbolView(*systemImage, headline.pixelSize() * 1.15, headerRow_);
                label->addWidget(symbol_);
            }
            title_ = new TextLabel(*title, headerRow_);
            title_->setLabelFont(headline);
            // Beside a wide accessory the title wraps rather than being cut,
            // and it never breaks inside a word.
            title_->setMaxLines(0);
            QFontMetricsF metrics(headline);
            double word = 0;
            for (const auto& w : title->split(' ', Qt::SkipEmptyParts))
                word = std::max(word, metrics.horizontalAdvance(w));
            title_->setMinimumWidth(static_cast<int>(std::ceil(std::min(word, 160.0))));
            label->addWidget(title_, 1);
            row->addLayout(label);
        }
        row->addStretch(1);
        if (accessory) {
            accessory->setParent(headerRow_);
            row->addWidget(accessory, 0, Qt::AlignVCenter);
        }
        stack_->insertWidget(stack_->count() - 1, headerRow_);
    }
}

void Card::addContent(QWidget* view) {
    view->setParent(this);
    stack_->insertWidget(stack_->count() - 1, view);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Surfaces::paintCardBackground(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5), DS::Radius::card, palette());
}

}  // namespace kestrava
