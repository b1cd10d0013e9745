// How the other-target popover looks: colours of the window it is in (made
// dark or switched), the radio marks, the monospaced address fields with
// their help, the issue line's symbol, the device rows and recent chips, and
// a popover that grows when a line appears while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/AdvancedTargetSection.hpp"
#include "SpeedTest/Views/Target/DeviceRowButton.hpp"
#include "SpeedTest/Views/Target/ManualProbeStatusLine.hpp"
#include "SpeedTest/Views/Target/ModeHeaderButton.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "SpeedTest/Views/Target/RecentChipButton.hpp"
#include "SpeedTest/Views/Target/TargetCardFixture.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::test {
namespace {

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double l1 = luminance(a), l2 = luminance(b);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// The strongest contrast any pixel of `area` has against `background`: the ink of the text drawn there.
double inkContrast(const QImage& image, const QRect& area, const QColor& background) {
    double best = 1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
}

class OtherTargetLookTest : public TargetCardTest {
protected:
    void withRecents() {
        storeJSON(LANSpeedModel::recentTargetsKey,
                  nlohmann::json::array({{{"host", "127.0.0.2"}, {"port", 47474}, {"https", false}, {"isProbe", true}},
                                         {{"host", "10.0.0.3"}, {"port", 3001}, {"https", true}, {"name", "NAS"}}}));
    }
    std::vector<HostSuggestion> devices() const {
        return {{IPv4Address(10, 0, 0, 30), "Servidor da sala", std::string("Linux"), {3000}},
                {IPv4Address(10, 0, 0, 7), "Notebook", std::string("macOS"), {}},
                {IPv4Address(10, 0, 0, 9), "Impressora", std::nullopt, {}}};
    }
};

TEST_F(OtherTargetLookTest, RowsChipsAndHeadersTakeTheColoursOfTheWindowTheyAreIn) {
    withRecents();
    auto m = model({});
    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    // Made dark from the start, and switched to dark after it was shown light.
    for (const bool switched : {false, true}) {
        AdvancedPopover popover(
            *m, devices(), lan24(), [] {}, nullptr);
        Theme::apply(popover, switched ? Appearance::light : Appearance::dark);
        popover.fitToScreen();
        popover.show();
        QCoreApplication::processEvents();
        if (switched) {
            Theme::apply(popover, Appearance::dark);
            QCoreApplication::processEvents();
        }
        auto* s = popover.section();
        const QImage picture = popover.grab().toImage();
        saveScreenshot(picture, shots, switched ? "popover-switched" : "popover-made-dark", Appearance::dark);
        const QColor background = Theme::windowBackground(popover.palette());
        auto where = [&](QWidget* w, int fromX) {
            return QRect(w->mapTo(&popover, QPoint(fromX, 0)), QSize(w->width() - fromX, w->height()));
        };
        ASSERT_EQ(s->deviceRows().size(), 3U);
        for (auto* row : s->deviceRows()) {
            // Past the symbol: the name and the address.
            EXPECT_GE(inkContrast(picture, where(row, 32), background), 4.5) << row->text().toStdString();
            auto* device = qobject_cast<DeviceRowButton*>(row);
            ASSERT_TRUE(device);
            if (!device->content().tinted)
                EXPECT_EQ(device->symbolColor(), Theme::secondary(popover.palette())) << row->text().toStdString();
        }
        for (auto* chip : s->recentChips()) {
            EXPECT_GE(inkContrast(picture, where(chip, 24), background), 4.5) << chip->text().toStdString();
            auto* recent = qobject_cast<RecentChipButton*>(chip);
            ASSERT_TRUE(recent);
        }
        auto* https = qobject_cast<RecentChipButton*>(s->recentChips()[1]);
        EXPECT_EQ(https->symbolColor(), Theme::primary(popover.palette())) << "the lock is drawn in the text colour";
        for (auto mode : {LANTargetMode::manualProbe, LANTargetMode::openSpeedTest})
            EXPECT_GE(inkContrast(picture, where(s->modeHeader(mode), 44), background), 4.5);
    }
}

// The "HTTPS" box, ticked or not: its label reads at 4.5:1 (3:1 disabled, during
// a run) and its box at 3:1 on the popover, light, dark from the start and switched to dark.
TEST_F(OtherTargetLookTest, TheHTTPSBoxReadsInEachAppearanceEnabledOrNot) {
    auto m = model({});
    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    for (const AppearanceCase& c : appearanceCases) {
        AdvancedPopover popover(
            *m, {}, lan24(), [] {}, nullptr);
        Theme::apply(popover, c.first);
        popover.fitToScreen();
        popover.show();
        QCoreApplication::processEvents();
        Theme::apply(popover, c.shown);
        QCoreApplication::processEvents();
        QCheckBox* https = popover.section()->https();
        for (const auto& [enabled, checked] : {std::pair{true, false}, {true, true}, {false, false}, {false, true}}) {
            popover.section()->setEnabled(enabled);
            https->setChecked(checked);
            QCoreApplication::processEvents();
            const QImage picture = renderSharp(popover);
            saveScreenshot(picture, shots,
                           QStringLiteral("https-box-%1-%2%3")
                               .arg(c.name, enabled ? "enabled" : "disabled", checked ? "-checked" : ""),
                           c.shown);
            QStyleOptionButton option;
            option.initFrom(https);
            const QRect box = https->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, https);
            const QRect label = https->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, https);
            const QRect whole = sharpRect(https, &popover);
            auto inPicture = [&](const QRect& r) { return QRect(whole.topLeft() + r.topLeft() * 2, r.size() * 2); };
            const TextInk text = textInk(picture, inPicture(label));
            const std::string what =
                std::string(c.name) + (enabled ? ", enabled" : ", disabled") + (checked ? ", checked" : "");
            EXPECT_GE(text.contrast, enabled ? 4.5 : 3.0) << what << ": label " << text.ink.name().toStdString()
                                                          << " on " << text.background.name().toStdString();
            EXPECT_GE(inkContrast(picture, inPicture(box), text.background), 3.0) << what << ": the box's edge";
        }
    }
}

// The card's text buttons focused from the keyboard ("Outro alvo…", and the
// chosen probe's name beside it): one ring around the control with room
// between it and the text, at 3:1 on the card; light, dark from the start and
// switched to dark, at the sweep's widths.
TEST_F(OtherTargetLookTest, TheCardsTextButtonsHaveOneRingClearOfTheirText) {
    fleet.start(one);
    auto none = model({});
    auto chosen = model({one});
    discover(*chosen);
    ASSERT_EQ(chosen->probes().size(), 1U);
    chosen->selectProbe(chosen->probes().front());
    struct Control {
        const char* name;
        LANSpeedModel* model;
        std::function<QWidget*(ProbeTargetCard&)> find;
    };
    const Control controls[] = {
        {"other-target", none.get(), [](ProbeTargetCard& card) { return card.otherTargetLink(); }},
        {"probe-name", chosen.get(), [](ProbeTargetCard& card) { return card.identity()->nameButton(); }},
        {"search", chosen.get(), [](ProbeTargetCard& card) { return card.searchButton(); }}};
    for (const Control& control : controls)
        for (const AppearanceCase& c : appearanceCases)
            for (const int width : {480, 720, 1100, 1400}) {
                auto* card = new ProbeTargetCard(*control.model, {}, loopbackContext(), {}, [] {});
                ViewHost host(card, width);
                Theme::apply(host.window(), c.first);
                host.layOut();
                Theme::apply(host.window(), c.shown);
                host.layOut();
                host.window().activateWindow();
                QWidget* button = control.find(*card);
                ASSERT_TRUE(button && button->isVisibleTo(card)) << control.name;
                const QImage plain = renderSharp(host.window());
                button->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                ASSERT_TRUE(button->hasFocus()) << control.name;
                const QImage focused = renderSharp(host.window());
                const std::string what = std::string(control.name) + ", " + c.name + ", " + std::to_string(width);
                if (width == 720)
                    saveScreenshot(focused.copy(sharpRect(card, &host.window())), shots,
                                   QStringLiteral("%1-focus-%2").arg(control.name, c.name), c.shown);
                // The ring is what focus adds to the picture, looked for a little around the control too.
                const QRect area = sharpRect(button, &host.window()).adjusted(-8, -8, 8, 8);
                const QColor background = textInk(plain, area).background;
                const QRect text = inkBounds(plain, area, background);
                ASSERT_FALSE(text.isEmpty()) << what;
                expectOneFocusRing(plain, focused, area, text, background, what);
            }
}

// During a run the OpenSpeedTest entry is disabled: the port "3000", a typed
// address "50" and the "Outra sub-rede?" link read muted, at 3:1 and below
// what they have when available; light, dark from the start and switched to dark.
TEST_F(OtherTargetLookTest, TheDisabledEntryReadsMutedInEachAppearance) {
    auto m = model({});
    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    m->setAddressText("50");
    for (const AppearanceCase& c : appearanceCases) {
        AdvancedPopover popover(
            *m, {}, lan24(), [] {}, nullptr);
        Theme::apply(popover, c.first);
        popover.fitToScreen();
        popover.show();
        QCoreApplication::processEvents();
        Theme::apply(popover, c.shown);
        QCoreApplication::processEvents();
        AdvancedTargetSection* section = popover.section();
        const QImage enabled = renderSharp(popover);
        section->setEnabled(false);
        QCoreApplication::processEvents();
        const QImage disabled = renderSharp(popover);
        saveScreenshot(disabled, shots, QStringLiteral("entry-disabled-%1").arg(c.name), c.shown);
        // Inside each, clear of the field's frame and the link's ring.
        for (QWidget* w :
             std::initializer_list<QWidget*>{section->portField(), section->addressField(), section->entrySwitch()}) {
            const QRect text = sharpRect(w, &popover).adjusted(8, 8, -8, -8);
            const TextInk before = textInk(enabled, text), after = textInk(disabled, text);
            const QString label = qobject_cast<QLineEdit*>(w) ? qobject_cast<QLineEdit*>(w)->text()
                                                              : qobject_cast<QPushButton*>(w)->text();
            const std::string what = std::string(c.name) + ", " + label.toStdString();
            expectReadsMuted(before, after, what, 4.5);
        }
    }
}

TEST_F(OtherTargetLookTest, ModeHeadersCarryARadioMarkAndTheFieldsAreMonospaced) {
    auto m = model({});
    AdvancedPopover popover(
        *m, {}, lan24(), [] {}, nullptr);
    Theme::apply(popover, Appearance::light);
    auto* s = popover.section();
    auto* manual = qobject_cast<ModeHeaderButton*>(s->modeHeader(LANTargetMode::manualProbe));
    auto* ost = qobject_cast<ModeHeaderButton*>(s->modeHeader(LANTargetMode::openSpeedTest));
    ASSERT_TRUE(manual && ost);
    EXPECT_EQ(manual->radioSymbol(), "circle");
    EXPECT_EQ(ost->radioSymbol(), "circle");
    EXPECT_EQ(manual->radioColor(), Theme::secondary(popover.palette()));
    type(s->manualField(), "10.0.0.21");
    EXPECT_EQ(manual->radioSymbol(), "largecircle.fill.circle");
    EXPECT_EQ(manual->radioColor(), Theme::mark(FeatureCatalog::tint(Feature::lan)));
    EXPECT_EQ(ost->radioSymbol(), "circle");
    for (auto* field : {s->manualField(), s->addressField(), s->portField()})
        EXPECT_TRUE(QFontInfo(field->font()).fixedPitch()) << field->accessibleName().toStdString();
    EXPECT_TRUE(QFontInfo(s->prefixLabel()->labelFont()).fixedPitch());
}

TEST_F(OtherTargetLookTest, TheAddressFieldSaysWhatItTakesInEachEntryMode) {
    auto m = model({});
    AdvancedPopover popover(
        *m, {}, lan24(), [] {}, nullptr);
    auto* s = popover.section();
    auto* field = s->addressField();
    // Suffix mode on the /24.
    EXPECT_EQ(field->accessibleName(), "Final do IP do servidor OpenSpeedTest");
    EXPECT_EQ(field->toolTip(), "Digite só o final do IP; o começo vem da rede da interface");
    s->entrySwitch()->click();
    EXPECT_EQ(field->accessibleName(), "IP do servidor OpenSpeedTest");
    EXPECT_EQ(field->toolTip(), "IP completo do servidor OpenSpeedTest");
    s->entrySwitch()->click();
    EXPECT_EQ(field->accessibleName(), "Final do IP do servidor OpenSpeedTest");
    // No subnet: always the whole address.
    s->setContext(std::nullopt);
    EXPECT_EQ(field->accessibleName(), "IP do servidor OpenSpeedTest");
    EXPECT_EQ(field->toolTip(), "IP completo do servidor OpenSpeedTest");

    // The issue line leads with its symbol, in the line's colour.
    s->setContext(lan24());
    type(field, "0");
    ASSERT_TRUE(s->issueLine()->isVisibleTo(s));
    ASSERT_TRUE(s->issueSymbol()->isVisibleTo(s));
    EXPECT_EQ(s->issueSymbol()->symbol(), "exclamationmark.circle");
    EXPECT_EQ(s->issueSymbol()->effectiveColor(), s->issueLine()->effectiveColor());
}

TEST_F(OtherTargetLookTest, DeviceRowsShowNameAddressDetailAndBadgeWholeWhereThereIsRoom) {
    withRecents();
    auto m = model({});
    AdvancedPopover popover(
        *m, devices(), lan24(), [] {}, nullptr);
    popover.fitToScreen();
    popover.show();
    QCoreApplication::processEvents();
    auto* s = popover.section();
    ASSERT_EQ(s->deviceRows().size(), 3U);
    auto* first = qobject_cast<DeviceRowButton*>(s->deviceRows()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->content().address, "10.0.0.30");
    ASSERT_TRUE(first->badge());
    EXPECT_EQ(first->badge()->text(), "porta 3000 aberta");
    EXPECT_EQ(first->badge()->quality(), Quality::good);
    // The badge stands at the right end of the row.
    EXPECT_EQ(first->badge()->geometry().right(), first->width() - 1 - 4);
    for (auto* row : s->deviceRows()) {
        auto* d = qobject_cast<DeviceRowButton*>(row);
        EXPECT_EQ(d->shownName(), d->content().name) << "cut with room to spare";
        EXPECT_EQ(d->shownDetail(), d->content().detail);
    }
    EXPECT_FALSE(qobject_cast<DeviceRowButton*>(s->deviceRows()[1])->badge());

    // The chips: a capsule on the inset fill, not the window's bare background.
    auto* chip = s->recentChips()[0];
    const QImage picture = chip->grab().toImage();
    const QColor inside = picture.pixelColor(4, picture.height() / 2);
    const QColor window = Theme::windowBackground(chip->palette());
    EXPECT_NE(inside.rgb(), window.rgb());
    EXPECT_LE(std::abs(inside.red() - window.red()), 30) << "a faint fill";
}

TEST_F(OtherTargetLookTest, TheOpenPopoverGrowsWhenTheStatusLineAppears) {
    fleet.start(two);
    auto m = model({});
    auto context = loopbackContext();
    QWidget anchor;
    anchor.resize(120, 30);
    anchor.show();
    auto* popover = new AdvancedPopover(
        *m, {}, context, [] {}, &anchor);
    popover->open();
    QCoreApplication::processEvents();
    const int before = popover->height();
    auto* section = popover->section();
    type(section->manualField(), "127.0.0.2");
    m->detectManualProbe(context);
    ASSERT_TRUE(wait([&] { return section->statusLine()->state() == ManualProbeStatusLine::State::found; }));
    ASSERT_TRUE(wait(
        [&] {
            auto* scroll = popover->findChild<QScrollArea*>();
            return popover->height() >= scroll->widget()->sizeHint().height() + 2;
        },
        5s))
        << "stayed " << popover->height() << " px";
    EXPECT_GT(popover->height(), before);
    // The whole line inside the popover, nothing to scroll.
    const QRect line(section->statusLine()->mapTo(popover, QPoint(0, 0)), section->statusLine()->size());
    EXPECT_LE(line.bottom(), popover->height());
    popover->close();
    delete popover;
}

}  // namespace
}  // namespace kestrava::test
