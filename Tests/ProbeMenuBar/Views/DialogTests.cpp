// The about box and the alert of a copy that cannot reach the running one,
// and the button looks they share with the panel and the assistant.
#include "ViewTestSupport.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "ProbeMenuBar/Model/ProbeAppModel.hpp"
#include "ProbeMenuBar/Views/PanelButton.hpp"
#include "ProbeMenuBar/Views/ProbeDialog.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(ProbeDialog, AboutShowsTheCreditsSmallAndSecondary) {
    std::unique_ptr<ProbeDialog> about(ProbeDialog::about(QStringLiteral("Kestrava Probe"),
                                                          QStringLiteral("Versão 1.4.0"),
                                                          QString::fromUtf8(ProbeAppModel::aboutCredits)));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Sobre o Kestrava Probe"));
    EXPECT_EQ(about->detailLabel()->text(), QString::fromUtf8(ProbeAppModel::aboutCredits));
    EXPECT_EQ(about->detailLabel()->tone(), TextLabel::Tone::secondary);
    EXPECT_LT(about->detailLabel()->labelFont().pixelSize(), about->titleLabel()->labelFont().pixelSize());
    EXPECT_TRUE(test::showsText(*about, QStringLiteral("Versão 1.4.0")));
    EXPECT_TRUE(about->okButton()->isDefault()) << "Return closes it";
    for (Appearance appearance : {Appearance::light, Appearance::dark}) test::render(*about, "about", appearance);

    std::unique_ptr<ProbeDialog> alert(ProbeDialog::alert(QStringLiteral("Kestrava Probe"),
                                                          QStringLiteral("O Kestrava Probe já está aberto"),
                                                          QStringLiteral("Ele fica na área de notificação do painel. "
                                                                         "Esta cópia será fechada.")));
    EXPECT_EQ(alert->windowRole(), QStringLiteral("alreadyRunning"));
    EXPECT_EQ(alert->titleLabel()->text(), QStringLiteral("O Kestrava Probe já está aberto"));
    for (Appearance appearance : {Appearance::light, Appearance::dark})
        test::render(*alert, "already-running", appearance);
    int accepted = 0;
    QObject::connect(alert.get(), &QDialog::accepted, [&] { ++accepted; });
    alert->okButton()->click();
    EXPECT_EQ(accepted, 1);
}

// Each look differs from the others and follows the palette it sits in.
TEST(ButtonStyle, LooksFollowTheirPalette) {
    using K = ButtonStyle::Kind;
    for (K kind : {K::bordered, K::prominent, K::link}) {
        const QString light = ButtonStyle::styleSheet(kind, Theme::palette(Appearance::light));
        const QString dark = ButtonStyle::styleSheet(kind, Theme::palette(Appearance::dark));
        EXPECT_NE(light, dark);
        for (const char* state : {":hover", ":pressed", ":focus", ":disabled"})
            EXPECT_TRUE(light.contains(QLatin1String(state))) << state;
        // Translucent rounded borders overlap at the corners and show ticks
        // there: the focus rings are opaque.
        for (const QString& sheetText : {light, dark}) {
            const int at = sheetText.indexOf(QStringLiteral(":focus { border-color: rgba("));
            ASSERT_GE(at, 0);
            const QString colour = sheetText.mid(at).section(QLatin1Char('('), 1, 1).section(QLatin1Char(')'), 0, 0);
            EXPECT_EQ(colour.section(QLatin1Char(','), 3, 3), QStringLiteral("255")) << colour.toStdString();
        }
    }
    EXPECT_TRUE(ButtonStyle::styleSheet(K::bordered, Theme::palette(Appearance::light))
                    .contains(QStringLiteral("border-radius")));

    QWidget sheet;
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(16, 16, 16, 16);
    for (bool enabled : {true, false}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        for (auto [title, style] : {std::pair{"Tentar de novo", PanelButton::Style::bordered},
                                    std::pair{"Verificar de novo", PanelButton::Style::bordered},
                                    std::pair{"Verificar Firewall", PanelButton::Style::prominent},
                                    std::pair{"Abrir registro", PanelButton::Style::link}}) {
            QPushButton* button = PanelButton::make(QString::fromUtf8(title), nullptr, style, &sheet);
            button->setEnabled(enabled);
            row->addWidget(button);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    QPushButton* any = sheet.findChild<QPushButton*>();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        test::render(sheet, "button-styles", appearance);
        EXPECT_EQ(any->styleSheet(), ButtonStyle::styleSheet(K::bordered, Theme::palette(appearance)))
            << "the button did not follow the palette around it";
    }
}

}  // namespace
}  // namespace kestrava
