// Selectable text as a reader sees it: an address or a note in the secondary
// tone on every surface it sits on, measured on the rendered pixels.
#include "DesignSystem/Card.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SelectableText.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "RenderSupport.hpp"
#include "Support/Qt/SecondaryTone.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kestrava;
using namespace kestrava::test;

namespace {

QWidget* inset(QWidget* content) {
    auto* box = new SurfaceBox(SurfaceBox::Kind::inset, DS::Radius::inner);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(content);
    row->addStretch(1);
    return box;
}

}  // namespace

// On the card, an inset on the card, the page and an inset on the page, light,
// dark from the start and switched to dark once shown: the text reads at 4.5:1
// and stays below the window text. A label whose caller asks
// for the window text reads as the window text.
TEST(SelectableText, ReadsInTheSecondaryToneOnEverySurface) {
    const QString address = QStringLiteral("192.168.1.20 · cabo 1 Gbps");
    const QFont font = Typography::font(TextStyle::callout);
    for (const AppearanceCase& c : appearanceCases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        Theme::apply(window, c.first);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        auto* onPage = detail::SelectableText::make(address, font, &window);
        column->addWidget(onPage);
        auto* onPageInset = detail::SelectableText::make(address, font, nullptr);
        column->addWidget(inset(onPageInset));
        auto* card = new Card(QStringLiteral("Cartão"));
        auto* onCard = detail::SelectableText::make(address, font, card);
        card->addContent(onCard);
        auto* onInset = detail::SelectableText::make(address, font, nullptr);
        card->addContent(inset(onInset));
        auto* primary = detail::SelectableText::make(address, font, card);
        primary->setForegroundRole(QPalette::WindowText);
        card->addContent(primary);
        column->addWidget(card);
        column->addStretch(1);
        window.resize(420, window.sizeHint().height());
        window.show();
        QCoreApplication::processEvents();
        Theme::apply(window, c.shown);
        QCoreApplication::processEvents();
        const QImage image = renderSharp(window);
        saveScreenshot(image, QStringLiteral("DesignSystem"),
                       QStringLiteral("selectable-text%1").arg(c.first != c.shown ? "-switched" : ""), c.shown);
        expectSecondaryTone(
            image, window,
            {{"page", onPage}, {"inset on the page", onPageInset}, {"card", onCard}, {"inset", onInset}});
        EXPECT_GE(textInk(image, sharpRect(primary, &window)).contrast, 9);
    }
}
