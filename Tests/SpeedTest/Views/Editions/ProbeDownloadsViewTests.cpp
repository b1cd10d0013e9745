// The editions page over a real probe, an old edition that takes updates and
// a probe without a version, found by the page's own search loop.
#include <gtest/gtest.h>

#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "DesignSystem/Card.hpp"
#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/PageHeader.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "SpeedTest/Views/Editions/EditionsFixture.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"
#include "SpeedTest/Views/Probe/ProbeUpdateBadge.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
using Status = ProbeUpdateCenter::Status;
const QString shots = QStringLiteral("SpeedTest/Editions");

QString chip(const ProbeDownloadsView::Row& row) {
    auto* badge = dynamic_cast<QualityBadge*>(row.tag->tag());
    return badge ? badge->text() : QString();
}

TEST_F(EditionsTest, TheOldEditionIsUpdatedNowWithTheSwitchOff) {
    startPeers({edition, real, versionless});
    auto& page = makeView({{ProbePackage::windows, 12'345'678}, {ProbePackage::linux, 9'876'543}}, {});
    EXPECT_EQ(page.emptyText()->text(), QStringLiteral("Procurando…"));
    host->layOut();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 3 && lan->probeDetails().count(real); }))
        << page.rows().size();
    EXPECT_FALSE(page.emptyText()->isVisibleTo(&page));
    EXPECT_TRUE(page.noteText()->text().startsWith(QStringLiteral("Versão deste app: 1.4.0. A partir da 1.2.0,")));

    const auto* current = page.row(real);
    const auto* behind = page.row(edition);
    const auto* unknown = page.row(versionless);
    ASSERT_TRUE(current && behind && unknown);
    EXPECT_EQ(current->version->text(), QStringLiteral("versão 9.9.9"));
    EXPECT_EQ(chip(*current), QStringLiteral("em dia"));
    EXPECT_FALSE(current->updateButton->isVisibleTo(&page));
    // Behind: no chip, the button.
    EXPECT_EQ(behind->version->text(), QStringLiteral("versão 1.0.0"));
    EXPECT_EQ(behind->tag->tag(), nullptr);
    EXPECT_TRUE(behind->updateButton->isVisibleTo(&page));
    // No version announced: nobody knows it is current.
    EXPECT_EQ(unknown->version->text(), QStringLiteral("versão antiga"));
    EXPECT_EQ(unknown->tag->tag(), nullptr);
    EXPECT_EQ(unknown->tag->badge(), nullptr);
    EXPECT_FALSE(unknown->updateButton->isVisibleTo(&page));
    host->shootBoth(shots, "found");

    // The switch writes the user default to the settings file.
    ToggleSwitch* toggle = page.autoUpdateSwitch();
    ASSERT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(updates->autoUpdate());
    const auto stored = nlohmann::json::parse(std::ifstream(folder / "defaults.json"));
    EXPECT_EQ(stored.at("probe.autoUpdate"), false) << stored.dump();

    // "Atualizar agora" pushes the build; the button goes at once and the
    // badge ends at updated.
    behind->updateButton->click();
    EXPECT_FALSE(page.row(edition)->updateButton->isVisibleTo(&page));
    ASSERT_TRUE(waitUntil([&] {
        const auto s = updates->status(page.row(edition)->probe);
        return s && (s->is<Status::Updated>() || s->is<Status::Failed>());
    }));
    const auto* pushed = page.row(edition);
    ASSERT_TRUE(updates->status(pushed->probe)->is<Status::Updated>());
    ASSERT_TRUE(pushed->tag->badge());
    EXPECT_EQ(pushed->tag->badge()->content().text, "atualizado · 1.4.0");
    EXPECT_EQ(pushed->tag->tag(), nullptr);
    EXPECT_TRUE(oldEdition->verified());
    EXPECT_EQ(oldEdition->offers(), 1);
    host->shootBoth(shots, "updated");
}

// The rows share their columns: every version starts where the others do,
// whatever the name, the detail, the badge or the button of its row; where a
// detail would be cut beside them, each reads whole under its probe's name.
TEST_F(EditionsTest, TheVersionsOfTheRowsShareOneColumn) {
    startPeers({edition, real, versionless});
    for (const int width : {480, 720, 1100, 1400}) {
        auto& page = makeView({}, {}, {}, width);
        host->layOut();
        ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 3 && lan->probeDetails().count(real); })) << width;
        host->layOut();
        std::set<int> starts;
        for (const auto& r : page.rows()) {
            starts.insert(r.version->mapTo(&page, QPoint()).x());
            EXPECT_FALSE(r.detail->isTruncated(r.detail->width()))
                << width << ": " << r.detail->text().toStdString() << " in " << r.detail->width();
            const int nameLine = r.name->mapTo(&page, QPoint()).y() + r.name->height() / 2;
            const int detailLine = r.detail->mapTo(&page, QPoint()).y() + r.detail->height() / 2;
            if (page.detailsBelow())
                EXPECT_GT(detailLine, r.name->mapTo(&page, QPoint()).y() + r.name->height()) << width;
            else
                EXPECT_NEAR(detailLine, nameLine, 2) << width;
        }
        EXPECT_EQ(starts.size(), 1u) << width << ": versions at " << *starts.begin() << "…" << *starts.rbegin();
        if (width == 480) EXPECT_TRUE(page.detailsBelow()) << "no room beside the columns";
        if (width >= 1100) EXPECT_FALSE(page.detailsBelow()) << width;
        host->shootBoth(shots, QStringLiteral("rows-%1").arg(width));
    }
}

TEST_F(EditionsTest, SearchesWhileShownAndNotOnceHidden) {
    startPeers({nobody});
    auto& page = makeView({}, {}, [] { return 30ms; });
    host->layOut();
    ASSERT_TRUE(waitUntil([&] { return lan->hasDiscovered() && page.searches() >= 3; }));
    EXPECT_TRUE(page.emptyText()->isVisibleTo(&page));
    EXPECT_EQ(page.emptyText()->text(), QStringLiteral("Nenhum Kestrava Probe encontrado nesta rede agora."));
    EXPECT_TRUE(page.rows().empty());
    host->shootBoth(shots, "none");
    // Taller than its content: the header at the top, the card right below it.
    QWidget* header = page.header();
    EXPECT_LE(header->mapTo(page.widget(), QPoint()).y(), 24);
    EXPECT_EQ(header->height(), header->sizeHint().height());
    EXPECT_LE(page.networkCard()->mapTo(page.widget(), QPoint()).y() - header->geometry().bottom(),
              page.contentLayout()->spacing() + 1);

    host->window().hide();
    ASSERT_TRUE(waitUntil([&] { return !lan->isDiscovering(); }));
    const int searches = page.searches();
    const auto end = std::chrono::steady_clock::now() + 400ms;
    waitUntil([&] { return std::chrono::steady_clock::now() > end; });
    EXPECT_EQ(page.searches(), searches);

    // Shown again, it searches again.
    host->window().show();
    EXPECT_TRUE(waitUntil([&] { return page.searches() > searches; }));
}

TEST_F(EditionsTest, OneCardPerSizedEditionAndSaveCallsBackOnce) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(ProbeDownloadsView::sizeText(12'345'678), QStringLiteral("12,3 MB"));
    {
        // The system's language does not change the page's Portuguese figures.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(ProbeDownloadsView::sizeText(12'345'678), QStringLiteral("12,3 MB"));
        EXPECT_EQ(ProbeDownloadsView::sizeText(1'234'567'890), QStringLiteral("1,2 GB"));
        QLocale::setDefault(before);
    }
    ScriptedSaveDialog dialog;
    std::vector<ProbePackage> saved;
    // The application's export: it asks where to save the edition.
    auto onExport = [&](ProbePackage package) {
        saved.push_back(package);
        dialog.ask(view, {QStringLiteral("Salvar"), {}, QString::fromStdString(package.title()), {}}, [](auto) {});
    };
    auto& page = makeView({{ProbePackage::windows, 12'345'678}, {ProbePackage::mac, 48'200'000}}, onExport);
    host->layOut();
    QLocale::setDefault(QLocale::c());
    const auto& buttons = page.saveButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].first, ProbePackage::windows);
    EXPECT_EQ(buttons[1].first, ProbePackage::mac);
    // Side by side, the same width.
    auto* left = buttons[0].second->parentWidget()->parentWidget();
    auto* right = buttons[1].second->parentWidget()->parentWidget();
    EXPECT_EQ(left->mapTo(&page, QPoint()).y(), right->mapTo(&page, QPoint()).y());
    EXPECT_LT(left->mapTo(&page, QPoint()).x(), right->mapTo(&page, QPoint()).x());
    EXPECT_NEAR(left->width(), right->width(), 1);
    auto* card = dynamic_cast<Card*>(left);
    ASSERT_TRUE(card);
    EXPECT_EQ(dynamic_cast<TextLabel*>(card->accessory())->text(), QStringLiteral("12,3 MB"));
    host->shootBoth(shots, "packages");

    buttons[0].second->click();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], ProbePackage::windows);
    EXPECT_EQ(dialog.requests().size(), 1u);
}

TEST_F(EditionsTest, WithoutSizesThereIsNoCard) {
    auto& page = makeView({}, {});
    host->layOut();
    EXPECT_TRUE(page.saveButtons().empty());
    EXPECT_TRUE(page.findChildren<Card*>().size() == 1u) << "only the network card";
}

}  // namespace
}  // namespace kestrava::test
