#include "SpeedTest/Map/PathMapScreen/PathMapScreenFixture.hpp"

#include <QAbstractItemView>
#include <QTextLayout>

namespace kestrava::testing {
namespace {

using PathMapScreenTest = PathMapScreenFixture;

TEST_F(PathMapScreenTest, SearchesMapsAndKeepsTheMapWhenTheProbeStops) {
    open();
    EXPECT_EQ(screen->statusText()->text(), "Procurando Kestrava Probe na rede…");
    EXPECT_TRUE(screen->explanationCard());
    ASSERT_TRUE(until([&] { return screen->picker()->count() == 1; }));
    EXPECT_EQ(pickerText(0), lan->probes().front().displayName() + " (10.1.0.3)");
    ASSERT_TRUE(screen->tag());
    auto* badge = qobject_cast<QualityBadge*>(screen->tag()->tag());
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), "pronto");
    EXPECT_FALSE(screen->originMenu()->isVisible());
    EXPECT_EQ(screen->mapButton()->text(), "Mapear o caminho");
    shoot("probe-listed");

    // The chip follows the LAN screen's rule: none while we measure the probe.
    const auto chip = [&]() -> std::string {
        if (!screen->tag() || !screen->tag()->tag()) return "(nenhum)";
        auto* b = qobject_cast<QualityBadge*>(screen->tag()->tag());
        return b ? b->text().toStdString() : "(outro)";
    };
    press(screen.get(), Qt::Key_Return);
    EXPECT_TRUE(model->isRunning());
    EXPECT_TRUE(screen->mappingText()->isVisible());
    EXPECT_EQ(screen->mappingText()->text(), "Mapeando…");
    EXPECT_FALSE(screen->mapButton()->isEnabled());
    EXPECT_EQ(chip(), "(nenhum)");
    ASSERT_TRUE(until([&] { return !model->isRunning(); }, 60s));
    ASSERT_TRUE(model->map()) << model->errorMessage().value_or("");
    ASSERT_TRUE(screen->section());
    EXPECT_TRUE(screen->section()->asCard()) << "the map is a card like the others on the page";
    EXPECT_EQ(chip(), "pronto");
    EXPECT_FALSE(screen->explanationCard());
    EXPECT_EQ(screen->mapButton()->text(), "Mapear de novo");
    EXPECT_EQ(model->map()->nodes.back().title, "PC do Probe");
    shoot("mapped");

    const PathMap before = *model->map();
    nearProbe->stop();
    screen->mapButton()->click();
    ASSERT_TRUE(until([&] { return !model->isRunning(); }, 60s));
    ASSERT_TRUE(model->errorMessage());
    auto* notice = qobject_cast<InlineNotice*>(screen->errorNotice());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->titleLabel()->text(), "Não deu para mapear");
    EXPECT_EQ(notice->messageLabel()->text().toStdString(), *model->errorMessage());
    EXPECT_EQ(*model->map(), before);
    EXPECT_TRUE(screen->section());
    EXPECT_EQ(screen->mapButton()->text(), "Mapear de novo");
    // Beside "o Kestrava Probe não está aberto nesse PC", not "pronto".
    EXPECT_EQ(chip(), "sem resposta");
    shoot("failed");
}

// A probe another test of ours holds (a load run, say) reads "ocupado" here,
// for the probe would turn a mapping away, and is ready the moment that test
// ends; the screen also tells the LAN model what its own mappings hold.
TEST_F(PathMapScreenTest, AProbeOurOtherTestHoldsIsBusyUntilThatTestEnds) {
    open();
    ASSERT_TRUE(until([&] { return screen->picker()->count() == 1 && screen->tag(); }));
    EXPECT_TRUE(model->ownTest) << "the mappings' hold is not told to the LAN model";
    const auto chip = [&]() -> std::string {
        if (!screen->tag() || !screen->tag()->tag()) return "(nenhum)";
        auto* b = qobject_cast<QualityBadge*>(screen->tag()->tag());
        return b ? b->text().toStdString() : "(outro)";
    };
    EXPECT_EQ(chip(), "pronto");
    auto end = lan->ownTestStarted({lan->probes().front().address}, {});
    ASSERT_TRUE(until([&] { return chip() == "ocupado"; })) << chip();
    end(false);
    ASSERT_TRUE(until([&] { return chip() == "pronto"; })) << chip();
}

TEST_F(PathMapScreenTest, TwoProbesBringTheOriginMenuAndTheChoiceIsRemembered) {
    otherProbe = startProbe(otherAddress, nearProbe->port());
    open();
    ASSERT_TRUE(until([&] { return screen->picker()->count() == 2 && lan->probeDetails().size() == 2; }));
    EXPECT_TRUE(screen->originMenu()->isVisible());
    const int other = pickerText(0).find("10.2.0.2") != std::string::npos ? 0 : 1;
    screen->picker()->setCurrentIndex(other);
    emit screen->picker()->activated(other);
    EXPECT_EQ(storedChoice(), "10.2.0.2");
    EXPECT_EQ(screen->selectedProbe()->address, otherAddress);

    // The other probe measures towards the chosen one.
    const auto near = std::find_if(lan->probes().begin(), lan->probes().end(),
                                   [](const DiscoveredProbe& p) { return p.address == nearAddress; });
    ASSERT_NE(near, lan->probes().end());
    lan->selectOrigin(*near);
    QAction* fromProbe = nullptr;
    for (QAction* a : screen->originMenu()->entries()->actions())
        if (a->text().toStdString() == OriginMenu::title(*near)) fromProbe = a;
    ASSERT_TRUE(fromProbe);
    shoot("two-probes");
    screen->mapButton()->click();
    ASSERT_TRUE(until([&] { return !model->isRunning(); }, 60s));
    ASSERT_TRUE(model->map()) << model->errorMessage().value_or("");
    EXPECT_EQ(model->map()->nodes.front().title, "Probe de origem");

    // A new screen and model choose the remembered probe again.
    screen.reset();
    model.reset();
    open();
    ASSERT_TRUE(until([&] { return screen->picker()->count() == 2; }));
    EXPECT_EQ(screen->selectedProbe()->address, otherAddress);
    EXPECT_NE(screen->picker()->currentText().indexOf("10.2.0.2"), -1);
}

// Pop-ups are windows of their own: in a window dark from the start, the
// probe list and the origin menu open dark too.
TEST_F(PathMapScreenTest, ThePickerListAndTheOriginMenuOpenDarkInADarkWindow) {
    otherProbe = startProbe(otherAddress, nearProbe->port());
    model = std::make_unique<PathMapModel>(main, quickMeasure());
    screen = std::make_unique<PathMapScreen>(*model, *lan, *selection, defaults, nullptr);
    Theme::apply(*screen, Appearance::dark);
    screen->resize(900, 600);
    screen->show();
    ASSERT_TRUE(until([&] { return screen->picker()->count() == 2 && screen->originMenu()->isVisible(); }));
    screen->picker()->showPopup();
    QApplication::processEvents();
    QWidget* list = screen->picker()->view()->window();
    const QImage listShot = list->grab().toImage();
    test::saveScreenshot(listShot, "PathMapScreen", "picker-open", Appearance::dark);
    EXPECT_GT(test::darkShare(listShot), 0.6) << "the probe list opens light";
    screen->picker()->hidePopup();
    QMenu* menu = screen->originMenu()->entries();
    menu->popup(screen->originMenu()->mapToGlobal(QPoint(0, screen->originMenu()->height())));
    QApplication::processEvents();
    const QImage menuShot = menu->grab().toImage();
    test::saveScreenshot(menuShot, "PathMapScreen", "origin-menu-open", Appearance::dark);
    EXPECT_GT(test::darkShare(menuShot), 0.6) << "the origin menu opens light";
    menu->hide();
}

TEST_F(PathMapScreenTest, DiscoveryKeepsItsPaceAndPausesDuringAMapping) {
    int rounds = 0;
    lan->observe(LANSpeedModel::Property::lastDiscovery, [&] { ++rounds; });
    // Nothing listed: the fast pause.
    lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(10, 1, 0, 9)};
    open({300ms, 60s});
    EXPECT_EQ(screen->nextPause(), 300ms);
    EXPECT_TRUE(until([&] { return rounds >= 4; }));
    // Listed and reachable: the slow one, so no further round for a while.
    lan->discoveryTargets = std::vector<IPv4Address>{nearAddress};
    ASSERT_TRUE(until([&] { return !lan->probes().empty() && !lan->isDiscovering(); }));
    EXPECT_TRUE(until([&] { return screen->nextPause() == 60s; }));
    const int listed = rounds;
    until([] { return false; }, 1500ms);
    EXPECT_LE(rounds, listed + 1);

    // During a mapping no round is sent, however short the pause.
    screen.reset();
    std::atomic<bool> release = false;
    model = std::make_unique<PathMapModel>(
        main,
        [&](const DiscoveredProbe&, const NetworkContext&, const std::optional<DiscoveredProbe>&,
            const PathMapEnvironment&, std::stop_token stop) -> PathMap {
            while (!release && !stop.stop_requested()) std::this_thread::sleep_for(5ms);
            return PathMap{};
        });
    open({200ms, 200ms});
    ASSERT_TRUE(until([&] { return !lan->isDiscovering() && screen->mapButton()->isEnabled(); }));
    screen->mapButton()->click();
    ASSERT_TRUE(model->isRunning());
    const int mapping = rounds;
    until([] { return false; }, 1500ms);
    EXPECT_LE(rounds, mapping + 1);  // at most the round already under way
    release = true;
    ASSERT_TRUE(until([&] { return !model->isRunning(); }));
    EXPECT_TRUE(until([&] { return rounds >= mapping + 3; }));
}

}  // namespace
}  // namespace kestrava::testing

#include "DesignSystem/PageHeader.hpp"
#include "Support/Qt/ScreenSweep.hpp"

namespace kestrava::testing {
namespace {

// The page before a map, while one runs (with its phase) and with a map of a
// wired path, at the four widths in light, dark and switched to dark.
TEST_F(PathMapScreenTest, ThePageFitsEveryWidthInBothAppearances) {
    open();
    ASSERT_TRUE(until([&] { return screen->picker()->count() == 1; }));
    const auto make = [&](QWidget* parent) -> QWidget* {
        return new PathMapScreen(*model, *lan, *selection, defaults, nullptr, PathMapScreen::Pacing{}, parent);
    };
    test::SweepOptions options;
    options.prepare = [](QWidget& made) {
        auto* page = dynamic_cast<PathMapScreen*>(&made);
        ASSERT_TRUE(page);
        // The window as tall as the page, so the picture holds all of it.
        QWidget* content = page->widget();
        const int width = page->viewport()->width();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        page->setMinimumHeight(height + 2 * page->frameWidth());
        // Inside the page's scroll area nothing counts as leaving the window,
        // so the row is checked here: the button whole, the phase in words.
        QWidget* window = page->window();
        const QRect button(page->mapButton()->mapTo(window, QPoint()), page->mapButton()->size());
        // Sideways only: the first layout is not yet as tall as the page.
        EXPECT_TRUE(button.left() >= 0 && button.right() < window->width())
            << window->width() << " px: button at " << button.left() << " to " << button.right();
        if (page->mappingText()->isVisible()) EXPECT_GE(page->mappingText()->width(), 200) << window->width() << " px";
        // The explanation never breaks "Wi-Fi" at its hyphen.
        if (QWidget* card = page->explanationCard())
            for (const TextLabel* label : card->findChildren<TextLabel*>()) {
                QTextLayout layout(label->text(), label->labelFont());
                QTextOption wrap;
                wrap.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(wrap);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(label->width());
                    const QString text = label->text().mid(line.textStart(), line.textLength()).trimmed();
                    EXPECT_FALSE(text.endsWith("Wi-") || text.endsWith(QString::fromUtf8("Wi\u2011")))
                        << window->width() << " px: " << text.toStdString();
                }
                layout.endLayout();
            }
    };
    test::sweepScreen("PathMapScreen", "before", make, options);

    screen->mapButton()->click();
    ASSERT_TRUE(until([&] { return model->phase() && model->phase()->find("(até") != std::string::npos; }));
    // The spinner turns: the two pictures of a running page differ there.
    options.switchedTolerance = 0.01;
    test::sweepScreen("PathMapScreen", "running", make, options);
    options.switchedTolerance = 0.002;
    ASSERT_TRUE(until([&] { return !model->isRunning(); }, 60s));
    ASSERT_TRUE(model->map()) << model->errorMessage().value_or("");
    test::sweepScreen("PathMapScreen", "mapped", make, options);
}

}  // namespace
}  // namespace kestrava::testing
