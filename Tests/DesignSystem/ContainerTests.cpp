#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Card.hpp"
#include "DesignSystem/DesignStyle.hpp"
#include "DesignSystem/FeatureIcon.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/PageHeader.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/SectionTitle.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "RenderSupport.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;

namespace {

TextLabel* bodyText(const QString& text) {
    auto* t = new TextLabel(text);
    t->setMaxLines(0);
    return t;
}

QRect inWindow(QWidget* w, QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

}  // namespace

TEST(PageScaffold, TitlesComeFromTheFeatureUnlessGiven) {
    PageScaffold plain(Feature::history);
    EXPECT_EQ(plain.windowTitle(), "Histórico");
    EXPECT_EQ(plain.header()->titleLabel()->text(), "Histórico");
    EXPECT_EQ(plain.header()->subtitleLabel()->text(), "Todos os testes salvos, com exportação");

    PageScaffold titled(Feature::history, QString("Testes salvos"));
    EXPECT_EQ(titled.windowTitle(), "Testes salvos");
    EXPECT_EQ(titled.header()->titleLabel()->text(), "Testes salvos");
    EXPECT_EQ(titled.header()->subtitleLabel()->text(), "Todos os testes salvos, com exportação");

    PageScaffold both(Feature::lan, std::nullopt, QString("Só o subtítulo"));
    EXPECT_EQ(both.windowTitle(), "Rede local");
    EXPECT_EQ(both.header()->subtitleLabel()->text(), "Só o subtítulo");
    EXPECT_EQ(both.header()->subtitleLabel()->maxLines(), 2);
    EXPECT_EQ(both.header()->titleLabel()->maxLines(), 0);
}

TEST(PageScaffold, ColumnIsBoundedAndCentred) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        PageScaffold wide(Feature::lan);
        auto* action = new QPushButton("Testar");
        wide.addAction(action);
        auto* card = new Card(QString("Resultado"), std::string("speedometer"));
        card->addContent(bodyText("Conteúdo da página"));
        wide.addContent(card);
        wide.addContent(bodyText("Segundo bloco"));
        QImage image = render(wide, "PageScaffold-wide", appearance, QSize(1600, 500));
        EXPECT_EQ(wide.column()->width(), 1180);
        int left = wide.column()->mapTo(&wide, QPoint(0, 0)).x();
        EXPECT_NEAR(left, (wide.viewport()->width() - 1180) / 2, 1);
        // The actions end at the column's trailing padding, not at the window's edge.
        QRect a = inWindow(action, &wide);
        EXPECT_NEAR(a.right() + 1, left + 1180 - 24, 1);
        // Content starts 24 points in, 24 points below the header.
        QRect c = inWindow(card, &wide);
        EXPECT_EQ(c.left(), left + 24);
        EXPECT_EQ(c.top(), inWindow(wide.header(), &wide).bottom() + 1 + 24);
        EXPECT_EQ(inWindow(wide.header(), &wide).top(), 16);
        // Window background outside the column.
        EXPECT_LT(colorDistance(image.pixelColor(5, 400), Theme::windowBackground(Theme::palette(appearance))), 3);

        PageScaffold narrow(Feature::load, QString("Bombardeio"));
        narrow.addContent(bodyText("Uma página estreita"));
        render(narrow, "PageScaffold-narrow", appearance, QSize(700, 300));
        EXPECT_EQ(narrow.column()->width(), narrow.viewport()->width());
    }
}

TEST(PageHeader, LongSubtitleIsCutToTwoLines) {
    QString longText;
    for (int i = 0; i < 30; ++i) longText += "Uma frase longa que não cabe. ";
    PageHeader header(Feature::pathMap, std::nullopt, longText);
    render(header, "PageHeader-long", Appearance::light, QSize(500, 90));
    auto* sub = header.subtitleLabel();
    EXPECT_EQ(sub->lineCount(sub->width()), 2);
    EXPECT_TRUE(sub->isTruncated(sub->width()));
    EXPECT_EQ(header.icon()->metrics().size, 44);
}

TEST(PageHeader, ActionsMoveUnderTheTextsWhenNarrowSoTheSubtitleIsNotCut) {
    for (int width : {432, 672, 1100}) {
        PageHeader header(Feature::load, QString("Bombardeio"),
                          QString("Carga e estabilidade: milhares de conexões contra o Probe, com a rampa, os limites "
                                  "e o ponto em que a rede cede"));
        auto* badge = new QPushButton("Por Loopback  127.0.0.1");
        badge->setMinimumWidth(180);
        header.addAction(badge);
        render(header, "PageHeader-actions", Appearance::light, QSize(width, header.heightForWidth(width)));
        header.resize(width, header.heightForWidth(width));
        render(header, "PageHeader-actions", Appearance::light, header.size());
        auto* sub = header.subtitleLabel();
        EXPECT_FALSE(sub->isTruncated(sub->width())) << width;
        EXPECT_EQ(header.actionsBelow(), width < 600) << width;
        const QRect b = inWindow(badge, &header);
        const QRect s = inWindow(sub, &header);
        EXPECT_FALSE(b.intersects(s)) << width;
        if (header.actionsBelow()) {
            EXPECT_GE(b.top(), s.bottom()) << width;
            EXPECT_EQ(b.left(), s.left()) << width;
        }
        EXPECT_LE(b.right(), width) << width;
    }
}

TEST(Card, ATitleBesideAWideAccessoryWrapsInsteadOfBeingCut) {
    QWidget page;
    auto* stack = new QVBoxLayout(&page);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* picker = new QPushButton("1 min | 5 min | 30 min | Tudo | Mais");
    picker->setMinimumWidth(300);
    auto* card = new Card(QString("Linha do tempo"), std::string("chart.xyaxis.line"), 16, picker);
    card->addContent(bodyText("Gráficos"));
    stack->addWidget(card);
    render(page, "Card-narrow-title", Appearance::light, QSize(420, 200));
    auto* title = card->titleLabel();
    EXPECT_FALSE(title->isTruncated(title->width()));
    EXPECT_GT(title->lineCount(title->width()), 1);
    EXPECT_LE(card->minimumSizeHint().width(), 420);
    EXPECT_FALSE(inWindow(title, &page).intersects(inWindow(picker, &page)));
    EXPECT_LE(inWindow(picker, &page).right(), 420);
}

// A title with room beside it stays on one line: it is given the width it
// asks for, and that width holds it whole ("Como / usar" broke at exactly it).
TEST(Card, ATitleWithRoomKeepsToOneLine) {
    for (const char* text : {"Como usar", "Como preparar o servidor", "Linha do tempo"})
        for (int width : {320, 720, 1100}) {
            QWidget page;
            auto* stack = new QVBoxLayout(&page);
            auto* card = new Card(QString::fromUtf8(text), std::string("lightbulb"));
            card->addContent(
                bodyText("Escolha o alvo de conexões (padrão 10.000; +1.000 e +10.000 aumentam, "
                         "Reset volta ao padrão)."));
            stack->addWidget(card);
            render(page, "Card-title-room", Appearance::light, QSize(width, 200));
            auto* title = card->titleLabel();
            EXPECT_EQ(title->lineCount(title->width()), 1) << text << " at " << width;
            EXPECT_LT(title->height(), 2 * QFontMetrics(title->labelFont()).lineSpacing()) << text << " at " << width;
        }
}

TEST(Card, HeaderRowRules) {
    Card bare;
    EXPECT_FALSE(bare.hasHeaderRow());

    Card accessoryOnly(std::nullopt, std::nullopt, 16, new QPushButton("Ação"));
    ASSERT_TRUE(accessoryOnly.hasHeaderRow());
    EXPECT_EQ(accessoryOnly.titleLabel(), nullptr);

    Card titleOnly(QString("Título"));
    ASSERT_TRUE(titleOnly.hasHeaderRow());
    EXPECT_EQ(titleOnly.titleSymbol(), nullptr);

    Card full(QString("Rede"), std::string("wifi"), 16, new QPushButton("Copiar"));
    ASSERT_NE(full.titleSymbol(), nullptr);
    EXPECT_EQ(full.titleSymbol()->symbol(), "wifi");
}

TEST(Card, RendersSurfaceAndPadding) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget page;
        auto* stack = new QVBoxLayout(&page);
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(20);
        auto* bare = new Card(std::nullopt, std::nullopt, 16);
        auto* bareText = bodyText("Sem cabeçalho: o conteúdo começa logo após o respiro.");
        bare->addContent(bareText);
        auto* accessory = new QPushButton("Ação");
        auto* withAccessory = new Card(std::nullopt, std::nullopt, 16, accessory);
        withAccessory->addContent(bodyText("Só acessório"));
        auto* full = new Card(QString("Rede local"), std::string("network"), 16, new QPushButton("Copiar"));
        full->addContent(bodyText("Primeiro"));
        full->addContent(bodyText("Segundo"));
        stack->addWidget(bare);
        stack->addWidget(withAccessory);
        stack->addWidget(full);
        stack->addWidget(new SectionTitle("Seção", QString("detalhe")));
        stack->addWidget(new SectionTitle("Sem detalhe"));
        auto* inset = new SurfaceBox(SurfaceBox::Kind::inset, 10);
        inset->setMinimumHeight(30);
        stack->addWidget(inset);
        QImage image = render(page, "Cards", appearance, QSize(520, 420));
        QPalette pal = Theme::palette(appearance);
        EXPECT_EQ(inWindow(bareText, &page).topLeft(), inWindow(bare, &page).topLeft() + QPoint(16, 16));
        // Accessory at the trailing edge (inside the padding).
        EXPECT_NEAR(inWindow(accessory, &page).right(), inWindow(withAccessory, &page).right() - 16, 1);
        // Card fill inside, window background around.
        QRect b = inWindow(bare, &page);
        EXPECT_LT(colorDistance(image.pixelColor(b.center().x(), b.top() + 6), DS::cardFill(pal)), 4);
        EXPECT_LT(colorDistance(image.pixelColor(8, 8), Theme::windowBackground(pal)), 3);
        QRect in = inWindow(inset, &page);
        EXPECT_LT(colorDistance(image.pixelColor(in.center()), over(DS::insetFill(pal), Theme::windowBackground(pal))),
                  4);
    }
}

namespace kestrava {
namespace {

// A notice is as tall as its texts: on a page with room to spare it does not
// stretch, and in a narrow column its wrapped lines still fit.
TEST(InlineNotice, TakesTheHeightOfItsTexts) {
    for (int width : {620, 300}) {
        QWidget page;
        auto* stack = new QVBoxLayout(&page);
        auto* notice = new InlineNotice(InlineNotice::Kind::warning, QStringLiteral("Ethernet sem conexão"),
                                        QStringLiteral("Há link, mas a interface ainda não recebeu um endereço IPv4 "
                                                       "(DHCP)."),
                                        std::nullopt, {}, &page);
        stack->addWidget(notice);
        page.resize(width, 400);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(notice->height(), notice->heightForWidth(notice->width())) << width;
        EXPECT_LT(notice->height(), 120) << width;
        const int texts = notice->titleLabel()->height() + notice->messageLabel()->height();
        EXPECT_GE(notice->height(), texts + 24) << width;
        EXPECT_EQ(notice->messageLabel()->height(),
                  notice->messageLabel()->heightForWidth(notice->messageLabel()->width()))
            << "the message is cut at " << width;
    }
}

}  // namespace
}  // namespace kestrava

// A push button that carries a style sheet keeps the design's room between
// its symbol and its text, not Qt's own 4 pixels.
TEST(ButtonStyle, ASheetButtonKeepsTheDesignsGapBetweenSymbolAndText) {
    for (auto kind : {ButtonStyle::Kind::bordered, ButtonStyle::Kind::link}) {
        QWidget page;
        auto* row = new QHBoxLayout(&page);
        auto* button = new QPushButton("Opções", &page);
        QPixmap mark(14, 14);
        mark.fill(QColor(255, 0, 0));
        button->setIcon(QIcon(mark));
        button->setIconSize(QSize(14, 14));
        ButtonStyle::apply(*button, kind);
        row->addWidget(button);
        row->addStretch(1);
        const QImage image = render(page, "Button-icon-gap", Appearance::light, QSize(200, 60));
        const QRect b = inWindow(button, &page);
        // The symbol's trailing edge, then the first column of the text's ink.
        int markRight = -1;
        int markTop = -1;
        for (int x = b.left(); x <= b.right(); ++x)
            for (int y = b.top(); y <= b.bottom(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                    markRight = std::max(markRight, x);
                    if (markTop < 0) markTop = y;
                }
            }
        ASSERT_GE(markRight, 0);
        int textLeft = -1;
        for (int x = markRight + 1; x <= b.right() && textLeft < 0; ++x)
            for (int y = markTop; y < markTop + 14; ++y)
                if (image.pixelColor(x, y).lightness() < 170) {
                    textLeft = x;
                    break;
                }
        ASSERT_GT(textLeft, 0);
        EXPECT_GE(textLeft - markRight - 1, DesignStyle::iconGap) << static_cast<int>(kind);
    }
}
