#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "DesignSystem/Charts/ChartView.hpp"
#include "DesignSystem/ComboRowDelegate.hpp"
#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/PageHeader.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"
#include "SpeedTest/Results/SpeedHistoryCSV.hpp"
#include "SpeedTest/Views/History/HistoryCellDelegate.hpp"
#include "SpeedTest/Views/History/HistoryChartCard.hpp"
#include "SpeedTest/Views/History/HistoryDateColumn.hpp"
#include "SpeedTest/Views/History/HistoryFixtures.hpp"
#include "SpeedTest/Views/History/HistoryTable.hpp"
#include "SpeedTest/Views/History/HistoryTableFrame.hpp"
#include "SpeedTest/Views/History/HistoryTableHeader.hpp"
#include "SpeedTest/Views/History/InterfaceComparisonCard.hpp"
#include "SpeedTest/Views/History/SelectedResultView.hpp"
#include "SpeedTest/Views/History/SpeedHistoryView.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava {
namespace {

using namespace testing::history;
using Kind = HistoryFilter::Kind;

std::vector<QString> noticeTitles(SpeedHistoryView& view) {
    std::vector<QString> titles;
    for (auto* notice : view.noticesArea()->findChildren<InlineNotice*>())
        if (notice->isVisibleTo(view.noticesArea())) titles.push_back(notice->titleLabel()->text());
    return titles;
}

std::unordered_set<Uuid> ids(std::initializer_list<int> numbers) {
    std::unordered_set<Uuid> set;
    for (int n : numbers) set.insert(idOf(n));
    return set;
}

// A page taller than its content: the header stays at its own height at the
// top, and `next` follows it one spacing below.
void expectAtTheTop(PageScaffold& page, QWidget* next) {
    QWidget* header = page.header();
    const int top = header->mapTo(page.widget(), QPoint()).y();
    EXPECT_LE(top, 24);
    EXPECT_EQ(header->height(), header->sizeHint().height());
    const int gap = next->mapTo(page.widget(), QPoint()).y() - (top + header->height());
    EXPECT_GE(gap, 0);
    EXPECT_LE(gap, page.contentLayout()->spacing());
}

// The ids of the table's rows, by their place in the shown order.
std::unordered_set<Uuid> rowIds(HistoryTable& table, std::initializer_list<int> list) {
    const auto& rows = table.rowsModel().rows();
    std::unordered_set<Uuid> out;
    for (int row : list) out.insert(rows[static_cast<std::size_t>(row)].id());
    return out;
}

// What the context menu opened at `at` on `viewport` deletes when its first
// entry is chosen; nothing when no menu opened or the entry was disabled.
std::unordered_set<Uuid> deletionOfferedAt(HistoryTable& table, QWidget* viewport, QPoint at) {
    std::unordered_set<Uuid> asked;
    const auto connection = QObject::connect(&table, &HistoryTable::deletionRequested, &table,
                                             [&](const std::unordered_set<Uuid>& ids) { asked = ids; });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_TRUE(menu) << "no menu at " << at.x() << "," << at.y();
    if (menu) {
        if (menu->actions().front()->isEnabled()) menu->actions().front()->trigger();
        menu->close();
    }
    QCoreApplication::processEvents();
    QObject::disconnect(connection);
    return asked;
}

// The screen over a seeded history, hosted in a window that owns it.
struct HistoryScreen {
    SeededHistory seeded;
    ScriptedSaveDialog dialog;
    SpeedHistoryView* view;
    test::ViewHost host;

    explicit HistoryScreen(const std::vector<SpeedTestResult>& seed)
        : seeded(seed), view(make(seeded, dialog)), host(view, 1100) {}
    static SpeedHistoryView* make(SeededHistory& seeded, ScriptedSaveDialog& dialog) {
        auto* view = new SpeedHistoryView(*seeded.history, dialog);
        view->setMinimumHeight(1500);  // the page scrolls: show it whole
        return view;
    }
    struct Parts {
        SeededHistory& seeded;
        ScriptedSaveDialog& dialog;
        SpeedHistoryView& view;
        test::ViewHost& host;
    };
    Parts parts() { return {seeded, dialog, *view, host}; }
};

TEST(SpeedHistoryView, EmptyHistoryShowsNoTestsSavedAndNothingElse) {
    HistoryScreen screen({});
    auto [seeded, dialog, view, host] = screen.parts();
    host.shootBoth(QStringLiteral("history"), QStringLiteral("empty"));
    ASSERT_NE(view.stateView(), nullptr);
    EXPECT_FALSE(view.stateView()->findChildren<TextLabel*>().empty());
    EXPECT_EQ(view.stateView()->findChildren<TextLabel*>().front()->text(), QStringLiteral("Nenhum teste salvo"));
    expectAtTheTop(*view.page(), view.stateView());
    EXPECT_FALSE(view.filterBar()->isVisibleTo(&view));
    EXPECT_FALSE(view.table()->isVisibleTo(&view));
    EXPECT_FALSE(view.exportButton()->isEnabled());
    EXPECT_TRUE(noticeTitles(view).empty());
}

TEST(SpeedHistoryView, FiltersCountAndTheNoMatchState) {
    HistoryScreen screen(thirty());
    auto [seeded, dialog, view, host] = screen.parts();
    host.shootBoth(QStringLiteral("history"), QStringLiteral("all"));
    EXPECT_EQ(view.stateView(), nullptr);
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("30 testes"));
    // Interfaces of the whole history, newest test first: wlan0's is newest.
    ASSERT_EQ(view.interfacePicker()->count(), 3);
    EXPECT_EQ(view.interfacePicker()->itemText(0), QStringLiteral("Todas as interfaces"));
    EXPECT_EQ(view.interfacePicker()->itemText(1), QStringLiteral("Wi-Fi (wlan0)"));
    EXPECT_EQ(view.interfacePicker()->itemText(2), QStringLiteral("Ethernet (eth0)"));

    view.setKindFilter(Kind::internet);
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("15 testes"));
    EXPECT_EQ(view.interfacePicker()->count(), 3) << "an interface of LAN tests only stays listed";
    view.setInterfaceFilter("wlan0");
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("0 testes"));
    EXPECT_TRUE(view.filterBar()->isVisibleTo(&view));
    EXPECT_FALSE(view.table()->isVisibleTo(&view));
    EXPECT_FALSE(view.exportButton()->isEnabled());
    host.shootBoth(QStringLiteral("history"), QStringLiteral("no-match"));
    expectAtTheTop(*view.page(), view.filterBar());
    view.setKindFilter(Kind::lan);
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("15 testes"));
    EXPECT_FALSE(view.comparisonCard()) << "one kind on one interface: no comparison";
    view.setKindFilter(Kind::all);
    view.setInterfaceFilter(std::nullopt);
    EXPECT_TRUE(view.comparisonCard());

    SeededHistory one({internetAt(1, 0, 100)});
    auto* single = new SpeedHistoryView(*one.history, dialog);
    test::ViewHost singleHost(single);
    EXPECT_EQ(single->countLabel()->text(), QStringLiteral("1 teste"));
}

TEST(SpeedHistoryView, ComparisonUsesTheNewestTenOfEachGroup) {
    std::vector<SpeedTestResult> seed;
    // 25 internet tests on eth0: the newest 10 have 1000…1090 Mbps, no upload.
    for (int i = 0; i < 25; ++i) {
        auto r = internetAt(1 + i, i * 60, i >= 15 ? 1000 + 10 * (i - 15) : 10);
        if (i >= 15) r.upload.reset();
        seed.push_back(r);
    }
    seed.push_back(lanAt(101, 30, 500));
    seed.push_back(lanAt(102, 90, 700));
    const auto rows = InterfaceComparison::rows(HistoryFilter{}.apply(SeededHistory(seed).history->results()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "internet|eth0");
    EXPECT_EQ(rows[0].count, 25u);
    EXPECT_DOUBLE_EQ(*rows[0].download, 1045);
    EXPECT_FALSE(rows[0].upload);
    EXPECT_EQ(rows[1].id, "lan|wlan0");
    EXPECT_DOUBLE_EQ(*rows[1].download, 600);

    auto& card = *new InterfaceComparisonCard(rows);
    test::ViewHost host(&card, 760);
    EXPECT_EQ(card.cellText(1, 5), QStringLiteral("25"));
    EXPECT_EQ(card.cellText(1, 3), QStringLiteral("—"));
    EXPECT_EQ(card.cellText(2, 1), QStringLiteral("Rede local"));
    host.shootBoth(QStringLiteral("history"), QStringLiteral("comparison"));
}

TEST(HistoryChartCard, LanSeriesDashedWithSquares) {
    const auto all = thirty();
    std::vector<SpeedTestResult> internetOnly(all.begin(), all.begin() + 15);
    const auto internetSpec = HistoryChartCard::makeSpec(internetOnly);
    for (const auto& s : internetSpec.series) {
        EXPECT_TRUE(s.dashes.empty());
        EXPECT_NE(s.marker, ChartContent::Marker::square);
    }
    const auto both = HistoryChartCard::makeSpec(all);
    int dashed = 0, squares = 0;
    for (const auto& s : both.series) {
        dashed += !s.dashes.empty() && s.line;
        squares += s.marker == ChartContent::Marker::square;
    }
    EXPECT_EQ(dashed, 2);
    EXPECT_EQ(squares, 2);

    auto& card = *new HistoryChartCard;
    test::ViewHost host(&card, 900);
    card.setResults(internetOnly);
    EXPECT_FALSE(card.dashNote()->isVisibleTo(&card));
    host.shootBoth(QStringLiteral("history"), QStringLiteral("chart-47-hours"));
    card.setResults(all);
    EXPECT_TRUE(card.dashNote()->isVisibleTo(&card));

    // By pixels: a dashed line leaves gaps of the background along its run;
    // a solid one does not. The LAN download sits alone at the top.
    const QImage image = host.shoot(QStringLiteral("history"), QStringLiteral("chart"), Appearance::light);
    const QRect chartRect(card.chart()->mapTo(&host.window(), QPoint(0, 0)), card.chart()->size());
    const QColor download = Theme::mark(DS::Metric::download);
    int markers = 0;
    for (int y = chartRect.top(); y < chartRect.bottom(); ++y)
        for (int x = chartRect.left(); x < chartRect.right(); ++x)
            if (test::colorDistance(image.pixelColor(x, y), download) < 0.08) ++markers;
    EXPECT_GT(markers, 15 * 4) << "full-colour marks of each download point";
}

// The time axis: ticks at round steps (whole minutes, hours that divide a
// day, whole days), never one label twice in a row, the date at each midnight
// when hours of several days are shown, dates alone from a 48-hour span on,
// and no more labels than the chart's width holds.
TEST(HistoryChartCard, TimeTicksAreRoundAndNameTheirDay) {
    struct Case {
        const char* name;
        std::vector<int> seconds;
        bool dates;
    };
    const Case cases[] = {
        {"one test", {0}, false},
        {"three tests 20 s apart", {0, 20, 40}, false},
        {"three minutes", {0, 100, 200}, false},
        {"an afternoon", {0, 3 * hour, 5 * hour}, false},
        {"47 hours", {0, 20 * hour, 47 * hour}, false},
        {"49 hours", {0, 49 * hour}, true},
        {"three weeks", {0, 21 * 24 * hour}, true},
    };
    for (const auto& c : cases) {
        for (const int width : {360, 1000}) {
            std::vector<SpeedTestResult> results;
            for (std::size_t i = 0; i < c.seconds.size(); ++i)
                results.push_back(internetAt(static_cast<int>(i) + 1, c.seconds[i], 100));
            const auto spec = HistoryChartCard::makeSpec(results, width);
            const auto ticks = spec.x.scale.ticks(spec.x.desiredTicks);
            const std::string where = std::string(c.name) + " at " + std::to_string(width);
            std::vector<QString> labels;
            for (double t : ticks)
                if (const auto label = QString::fromStdString(spec.x.label(t)); !label.isEmpty())
                    labels.push_back(label);
            ASSERT_GE(labels.size(), 2u) << where;
            EXPECT_LE(static_cast<int>(labels.size()) * 40, width) << where << ": labels over each other";
            for (std::size_t i = 1; i < ticks.size(); ++i) {
                const double step = ticks[i] - ticks[i - 1];
                EXPECT_EQ(std::fmod(step, 60), 0) << where << ": a step of " << step << " s";
                if (step < 86400)
                    EXPECT_EQ(std::fmod(86400, step), 0) << where << ": a step of " << step / 3600 << " h";
                else
                    EXPECT_EQ(std::fmod(step, 86400), 0) << where;
            }
            for (std::size_t i = 0; i < labels.size(); ++i) {
                const bool date = labels[i].indexOf(':') == -1;
                if (c.dates) EXPECT_TRUE(date) << where << ": " << labels[i].toStdString();
                if (date) EXPECT_NE(labels[i].indexOf(QStringLiteral("mar")), -1) << where;
                // A label seen before names the same time of another day: a
                // date lies between them.
                for (std::size_t j = 0; j < i; ++j)
                    if (labels[j] == labels[i]) {
                        const bool dateBetween = std::any_of(labels.begin() + static_cast<long>(j) + 1,
                                                             labels.begin() + static_cast<long>(i),
                                                             [](const QString& l) { return l.indexOf(':') == -1; });
                        EXPECT_TRUE(!date && dateBetween) << where << ": " << labels[i].toStdString() << " twice";
                    }
            }
            if (std::string(c.name) == "47 hours")
                EXPECT_TRUE(
                    std::any_of(labels.begin(), labels.end(), [](const QString& l) { return l.indexOf(':') == -1; }))
                    << where << ": hours of three days without a date";
        }
    }
}

TEST(HistorySort, MissingFiguresLandAtTheEnds) {
    auto measured = internetAt(1, 0, 100);
    auto noDownload = internetAt(2, 10, 100);
    noDownload.download.reset();
    auto noIdle = internetAt(3, 20, 100);
    noIdle.idle.reset();
    std::vector<SpeedTestResult> rows{measured, noDownload, noIdle};
    using C = HistorySort::Column;
    HistorySort::sort(rows, {{C::download, true}});
    EXPECT_EQ(rows.front().id(), idOf(2));
    HistorySort::sort(rows, {{C::download, false}});
    EXPECT_EQ(rows.back().id(), idOf(2));
    HistorySort::sort(rows, {{C::ping, true}});
    EXPECT_EQ(rows.back().id(), idOf(3));
    HistorySort::sort(rows, {{C::jitter, true}});
    EXPECT_EQ(rows.back().id(), idOf(3));
    EXPECT_EQ(HistoryTableModel::text(noIdle, C::ping), QStringLiteral("—"));
    EXPECT_EQ(HistoryTableModel::text(noDownload, C::download), QStringLiteral("—"));

    // Kind ascending: internet first; ties keep their order (stable).
    std::vector<SpeedTestResult> mixed{lanAt(101, 0, 1), internetAt(1, 1, 1), lanAt(102, 2, 1), internetAt(2, 3, 1)};
    HistorySort::sort(mixed, {{C::kind, true}});
    EXPECT_EQ(mixed[0].id(), idOf(1));
    EXPECT_EQ(mixed[1].id(), idOf(2));
    EXPECT_EQ(mixed[2].id(), idOf(101));
    // Clicks: new column first ascending; again reverses it.
    auto order = HistorySort::clicked(HistorySort::initial(), C::ping);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], (HistorySort::Key{C::ping, true}));
    order = HistorySort::clicked(order, C::ping);
    EXPECT_FALSE(order[0].ascending);
    EXPECT_EQ(HistorySort::sortBufferbloat(noIdle), HistorySort::sortBufferbloat(noIdle));
}

// A header click re-sorts the table alone, by every key in turn, ties in the
// history's order, and keeps the selection.
TEST(SpeedHistoryView, ASortReordersOnlyTheTable) {
    using C = HistorySort::Column;
    HistoryScreen screen(thirty());
    auto [seeded, dialog, view, host] = screen.parts();
    host.layOut();
    view.setSelection(ids({3, 104}));
    QWidget* comparison = view.comparisonCard();
    ASSERT_TRUE(comparison);
    for (auto column : {C::target, C::kind, C::download, C::target}) {
        view.sortBy(column);
        auto expected = view.filtered();
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            for (const auto& key : view.sortOrder()) {
                const int c = HistorySort::compare(a, b, key.column);
                if (c != 0) return key.ascending ? c < 0 : c > 0;
            }
            return false;
        });
        const auto& shown = view.table()->rowsModel().rows();
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].id(), expected[i].id()) << i;
    }
    EXPECT_EQ(view.comparisonCard(), comparison);
    EXPECT_EQ(view.table()->selectedIds(), ids({3, 104}));
}

TEST(SpeedHistoryView, DeletingThreeLeavesExactlyThoseOutOfTheFile) {
    HistoryScreen screen(thirty());
    auto [seeded, dialog, view, host] = screen.parts();
    view.setSelection(ids({3, 7, 104}));
    view.requestDeletion(view.selection());
    ASSERT_NE(view.deletionDialog(), nullptr);
    EXPECT_EQ(view.deletionDialog()->text(), QStringLiteral("Apagar 3 testes?"));
    view.confirmDeletion();
    EXPECT_TRUE(view.selection().empty());
    const auto stored = seeded.reread();
    EXPECT_EQ(stored.size(), 27u);
    for (const auto& r : stored) EXPECT_FALSE(ids({3, 7, 104}).contains(r.id()));

    view.setSelection(ids({5}));
    view.requestDeletion(view.selection());
    EXPECT_EQ(view.deletionDialog()->text(), QStringLiteral("Apagar este teste?"));
    view.cancelDeletion();
    EXPECT_TRUE(view.pendingDeletion().empty());
    EXPECT_EQ(seeded.reread().size(), 27u);
}

TEST(SpeedHistoryView, AFilterChangeDropsHiddenIdsSoTheySurviveADelete) {
    HistoryScreen screen(thirty());
    auto [seeded, dialog, view, host] = screen.parts();
    view.setSelection(ids({2, 102}));
    view.setKindFilter(Kind::lan);
    EXPECT_EQ(view.selection(), ids({102}));
    ASSERT_NE(view.selectedView(), nullptr) << "one selected test shows its detail";
    view.requestDeletion(view.selection());
    view.confirmDeletion();
    const auto stored = seeded.reread();
    EXPECT_EQ(stored.size(), 29u);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto& r) { return r.id() == idOf(2); }));
    EXPECT_EQ(view.selectedView(), nullptr);
}

TEST(SpeedHistoryView, ExportWritesTheTableRowsAndShowsAFailureUntilASuccess) {
    HistoryScreen screen(thirty());
    auto [seeded, dialog, view, host] = screen.parts();
    view.setKindFilter(Kind::internet);
    view.sortBy(HistorySort::Column::download);
    const auto rows = view.tableRows();
    EXPECT_EQ(rows.size(), 15u);

    // Under a regular file: no user, root included, can write there.
    std::ofstream(seeded.folder.path() / "plain-file") << "x";
    dialog.answerWith(seeded.folder.path() / "plain-file" / "x.csv");
    host.layOut();
    QApplication::setActiveWindow(&host.window());
    view.table()->setFocus();
    QTest::keyClick(view.table(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(dialog.requests().size(), 1u);
    EXPECT_EQ(dialog.requests().front().suggestedName,
              QString::fromStdString(SpeedHistoryCSV::suggestedFilename(std::chrono::system_clock::now())));
    ASSERT_TRUE(view.exportMessage());
    // The system's reason in Portuguese, not its English text.
    EXPECT_EQ(*view.exportMessage(),
              QStringLiteral("Não foi possível salvar o CSV: um item do caminho não é uma pasta"));
    EXPECT_EQ(noticeTitles(view), std::vector<QString>{QStringLiteral("Exportação")});
    host.shootBoth(QStringLiteral("history"), QStringLiteral("export-failed"));
    view.exportCSV();
    EXPECT_TRUE(view.exportMessage()) << "stays until a success";
    const auto target = seeded.folder.path() / "export.csv";
    dialog.answerWith(target);
    view.exportCSV();
    EXPECT_FALSE(view.exportMessage());
    EXPECT_TRUE(noticeTitles(view).empty());
    std::ifstream in(target, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, SpeedHistoryCSV::make(rows));
}

TEST(SpeedHistoryView, TableKeysAndSelectionDetail) {
    HistoryScreen screen(thirty());
    auto [seeded, dialog, view, host] = screen.parts();
    host.layOut();
    auto* table = view.table();
    EXPECT_EQ((table->height() - HistoryTableHeader::height) % HistoryTable::rowHeight, 0) << "whole rows only";
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(view.pendingDeletion().empty()) << "Delete with nothing selected does nothing";
    table->selectRow(0);
    EXPECT_EQ(view.selection().size(), 1u);
    ASSERT_NE(view.selectedView(), nullptr);
    host.shootBoth(QStringLiteral("history"), QStringLiteral("selected-lan"));
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selection().size(), 30u);
    EXPECT_EQ(view.selectedView(), nullptr);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(view.pendingDeletion().size(), 30u);
    view.cancelDeletion();
    // The context menu outside any row offers a disabled item.
    auto* menu = table->makeContextMenu(table->idsForMenuAt(QPoint(-10, -10)), &view);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Apagar…"));
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    // Selection and scroll survive a change of the history.
    table->clearSelection();
    table->selectRow(3);
    const Uuid kept = *view.selection().begin();
    seeded.history->add(internetAt(50, 60 * hour, 321));
    waitFor([&] { return seeded.history->results().size() == 31; });
    EXPECT_EQ(view.selection(), std::unordered_set<Uuid>{kept});
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("31 testes"));
    // An internet selection shows the summary, bufferbloat and details cards.
    view.setKindFilter(Kind::internet);
    view.setSelection({idOf(50)});
    ASSERT_NE(view.selectedView(), nullptr);
    host.shootBoth(QStringLiteral("history"), QStringLiteral("selected-internet"));
}

// The history is read when the screen is first shown, never while it is built.
TEST(SpeedHistoryView, TheHistoryIsReadWhenTheScreenIsShown) {
    SeededHistory seeded(thirty());
    SpeedHistory unread(seeded.folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, seeded.main);
    ScriptedSaveDialog dialog;
    auto* view = new SpeedHistoryView(unread, dialog);
    test::ViewHost host(view, 1100);
    QCoreApplication::processEvents();
    unread.waitForFileWork();
    QCoreApplication::processEvents();
    EXPECT_FALSE(unread.isLoaded());
    ASSERT_NE(view->stateView(), nullptr);
    host.layOut();
    EXPECT_TRUE(waitFor([&] { return unread.isLoaded(); }));
    EXPECT_TRUE(waitFor([&] { return view->countLabel()->text() == QStringLiteral("30 testes"); }));
}

// Download, Upload and the bufferbloat grade read in their hues on the table,
// in both appearances (B 1.8:1, A+ 2.6:1, Download 2.9:1 before).
TEST(HistoryTable, ColouredFiguresReadInBothAppearances) {
    std::vector<SpeedTestResult> three{internetAt(1, 0, 100), lanAt(101, 60, 500), internetAt(2, 120, 90)};
    HistoryScreen screen(three);
    auto [seeded, dialog, view, host] = screen.parts();
    host.layOut();
    auto* table = view.table();
    using Column = HistorySort::Column;
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        Theme::apply(host.window(), appearance);
        QCoreApplication::processEvents();
        const QImage image = test::renderSharp(host.window());
        const auto& model = table->rowsModel();
        for (int row = 0; row < 3; ++row)
            for (auto c : {Column::download, Column::upload, Column::bufferbloat}) {
                const QModelIndex index = model.index(row, static_cast<int>(c));
                const QRect cell = table->visualRect(index);
                const QRect at(table->viewport()->mapTo(&host.window(), cell.topLeft()) * 2, cell.size() * 2);
                const test::TextInk ink = test::textInk(image, at.adjusted(2, 2, -2, -2));
                EXPECT_GE(ink.contrast, 4.5)
                    << index.data().toString().toStdString() << ", "
                    << (appearance == Appearance::dark ? "dark" : "light") << ": " << ink.ink.name().toStdString()
                    << " on " << ink.background.name().toStdString();
            }
    }
}

// The table is one of the screen's cards: no grid, titles placed like their
// figures, symbols before type and interface, equal-width digits, rounded
// corners with the card's border, as tall as its rows where it has the room.
TEST(HistoryTable, DrawnAsACardOfTheScreen) {
    std::vector<SpeedTestResult> three{internetAt(1, 0, 100), lanAt(101, 60, 500), internetAt(2, 120, 90)};
    HistoryScreen screen(three);
    auto [seeded, dialog, view, host] = screen.parts();
    host.layOut();
    auto* table = view.table();
    EXPECT_FALSE(table->showGrid());
    EXPECT_EQ(table->frameShape(), QFrame::NoFrame);
    EXPECT_NE(table->findChild<HistoryTableFrame*>(), nullptr);
    ASSERT_NE(qobject_cast<HistoryTableHeader*>(table->horizontalHeader()), nullptr);
    EXPECT_EQ(table->height(), HistoryTableHeader::height + 3 * HistoryTable::rowHeight)
        << "three rows take only their room";
    EXPECT_FALSE(table->verticalScrollBar()->isVisible());

    const auto& model = table->rowsModel();
    for (int c = 0; c < HistorySort::columnCount; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                  model.index(0, c).data(Qt::TextAlignmentRole).toInt())
            << c;
    using Column = HistorySort::Column;
    auto symbolAt = [&](int row, Column c) {
        return model.index(row, static_cast<int>(c)).data(HistoryCellDelegate::symbolRole).toString();
    };
    auto tabularAt = [&](Column c) {
        return model.index(0, static_cast<int>(c)).data(HistoryCellDelegate::tabularRole).toBool();
    };
    for (int row = 0; row < 3; ++row) {
        const auto& r = model.rows()[static_cast<std::size_t>(row)];
        EXPECT_EQ(symbolAt(row, Column::kind), r.kind() == SpeedTestKind::lan ? QStringLiteral("arrow.left.arrow.right")
                                                                              : QStringLiteral("globe.americas.fill"));
        EXPECT_EQ(symbolAt(row, Column::interface),
                  QString::fromUtf8(InterfaceKinds::systemImage(r.interface.kind).data()));
    }
    for (auto c : {Column::date, Column::download, Column::upload, Column::ping, Column::jitter, Column::loss})
        EXPECT_TRUE(tabularAt(c)) << static_cast<int>(c);
    EXPECT_FALSE(tabularAt(Column::target));
    // No figure or date is cut: every column but the target fits its cells.
    for (int c = 0; c < HistorySort::columnCount; ++c) {
        if (c == static_cast<int>(Column::target)) continue;
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = model.index(row, c);
            EXPECT_LE(HistoryCellDelegate::contentWidth(index, index.data(Qt::FontRole).value<QFont>()),
                      table->columnWidth(c))
                << index.data().toString().toStdString();
        }
    }

    // In a dark window the corners show the page, the header the dark card.
    const QImage dark = host.shoot(QStringLiteral("history"), QStringLiteral("table-three"), Appearance::dark);
    const QPoint origin = table->mapTo(&host.window(), QPoint(0, 0));
    const QColor page = host.window().palette().color(QPalette::Window);
    EXPECT_EQ(dark.pixelColor(origin + QPoint(1, 1)).rgb(), page.rgb());
    EXPECT_EQ(dark.pixelColor(origin + QPoint(table->width() - 2, 1)).rgb(), page.rgb());
    const QColor header = dark.pixelColor(origin + QPoint(table->width() - 8, HistoryTableHeader::height / 2));
    EXPECT_LT(header.lightnessF(), 0.3) << header.name().toStdString();
    host.shoot(QStringLiteral("history"), QStringLiteral("table-three"), Appearance::light);
}

// The screen alone in a window of `width` × `height`, as a user sizes it.
struct SizedScreen {
    QWidget window;
    SpeedHistoryView* view;
    SizedScreen(SpeedHistory& history, SaveDialog& dialog, int width, int height, Appearance appearance) {
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        view = new SpeedHistoryView(history, dialog);
        column->addWidget(view);
        window.resize(width, height);
        window.show();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

// The table shows whole rows down to the bottom of the page's first screen
// (never fewer than its least count), its bars lie inside its rounded card
// on the card's fill, its columns are as wide as their figures need, and a
// narrow one puts the figures right after the date.
TEST(HistoryTable, FillsThePageWithWholeRowsAndScrollsInsideItsCard) {
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    using Column = HistorySort::Column;
    for (const int height : {900, 1400}) {
        SizedScreen screen(*seeded.history, dialog, 1100, height, Appearance::light);
        auto* table = screen.view->table();
        auto* page = screen.view->page();
        const int bottom = table->mapTo(page->viewport(), QPoint(0, table->height())).y();
        const int body = table->height() - HistoryTableHeader::height;
        EXPECT_EQ(body % HistoryTable::rowHeight, 0) << height << ": no part of a row";
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << height;
        const int room = page->viewport()->height() - page->contentLayout()->contentsMargins().bottom();
        if (body / HistoryTable::rowHeight > HistoryTable::minimumRows) {
            EXPECT_LE(bottom, room) << height;
            EXPECT_GT(bottom + HistoryTable::rowHeight, room) << height << ": no empty band below the table";
        } else {
            EXPECT_EQ(body / HistoryTable::rowHeight, HistoryTable::minimumRows) << height;
        }
        EXPECT_EQ(table->width(), screen.view->chartCard()->width()) << "as wide as the cards above";

        // The vertical bar sits below the titles and above the rounded corner,
        // inside the card; the strip under it is the card's fill.
        QScrollBar* bar = table->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << height;
        const QRect barRect(bar->mapTo(table, QPoint()), bar->size());
        EXPECT_GE(barRect.top(), HistoryTableHeader::height) << height;
        EXPECT_LE(barRect.bottom(), table->height() - DS::Radius::card / 2) << height;
        EXPECT_LE(barRect.right(), table->width() - 1) << height;
        const QImage image = screen.window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QPoint origin = table->mapTo(&screen.window, QPoint());
        const QColor fill = DS::cardFill(table->palette());
        const QPoint besideRows = origin + QPoint(table->width() - 2, table->height() / 2);
        EXPECT_LT(test::colorDistance(image.pixelColor(besideRows), fill), 4)
            << height << ": " << image.pixelColor(besideRows).name().toStdString() << " beside the rows";
        const QPoint besideTitles = origin + QPoint(table->width() - 3, HistoryTableHeader::height / 2);
        EXPECT_LT(test::colorDistance(image.pixelColor(besideTitles), fill), 4) << height << " beside the titles";
        const QColor pageColour = screen.window.palette().color(QPalette::Window);
        for (const QPoint corner : {QPoint(table->width() - 1, 0), QPoint(table->width() - 1, table->height() - 1)})
            if (image.rect().contains(origin + corner))
                EXPECT_EQ(image.pixelColor(origin + corner).rgb(), pageColour.rgb()) << height << ": a rounded corner";

        // Wide enough for all: the columns in their order, none wider than
        // its title and figures need while the target takes the rest.
        EXPECT_FALSE(table->figuresFirst());
        for (int c = 0; c < HistorySort::columnCount; ++c) {
            EXPECT_EQ(table->horizontalHeader()->visualIndex(c), c);
            if (c != static_cast<int>(Column::target))
                EXPECT_EQ(table->columnWidth(c), table->neededWidth(static_cast<Column>(c))) << c;
        }
        EXPECT_GE(table->columnWidth(static_cast<int>(Column::target)), table->neededWidth(Column::target) - 1)
            << "the target is whole where the others leave it room";
    }

    // A window made taller with one test's detail under the table: the table
    // grows in the same layout pass that moves the detail down, so it is
    // never drawn over the detail.
    {
        SizedScreen screen(*seeded.history, dialog, 1100, 1000, Appearance::light);
        screen.view->setSelection({idOf(115)});
        QCoreApplication::sendPostedEvents();
        ASSERT_NE(screen.view->selectedView(), nullptr);
        for (const int height : {1300, 1700}) {
            screen.window.resize(1100, height);
            QCoreApplication::sendPostedEvents();
            auto* table = screen.view->table();
            QWidget* detail = screen.view->selectedView();
            const int tableBottom = table->mapTo(screen.view->page()->widget(), QPoint(0, table->height())).y();
            EXPECT_GE(detail->mapTo(screen.view->page()->widget(), QPoint()).y(), tableBottom) << height;
            EXPECT_TRUE(waitFor([&] {
                QCoreApplication::processEvents();
                return detail->height() >= detail->minimumSizeHint().height();
            })) << height
                << ": the detail is whole once the page has settled";
        }
    }

    // Narrow: the figures right after the date, in view without scrolling;
    // the type, interface and target after them.
    for (const int width : {480, 520, 720}) {
        SizedScreen screen(*seeded.history, dialog, width, 1000, Appearance::dark);
        auto* table = screen.view->table();
        ASSERT_TRUE(table->figuresFirst()) << width;
        auto* header = table->horizontalHeader();
        const std::vector<Column> expected{Column::date,      Column::download,    Column::upload, Column::ping,
                                           Column::jitter,    Column::bufferbloat, Column::loss,   Column::kind,
                                           Column::interface, Column::target};
        for (int i = 0; i < HistorySort::columnCount; ++i)
            EXPECT_EQ(header->logicalIndex(i), static_cast<int>(expected[static_cast<std::size_t>(i)])) << width;
        EXPECT_TRUE(table->dateColumn()->isVisible()) << width << ": the dates held at the left";
        for (auto c : {Column::download, Column::upload}) {
            const QRect cell = table->visualRect(table->rowsModel().index(0, static_cast<int>(c)));
            EXPECT_GE(cell.left(), 0) << width << " column " << static_cast<int>(c);
            EXPECT_LE(cell.right(), table->viewport()->width()) << width << " column " << static_cast<int>(c);
        }
        EXPECT_TRUE(table->horizontalScrollBar()->isVisible()) << width;
        const int body = table->height() - HistoryTableHeader::height - table->horizontalScrollBar()->height();
        EXPECT_EQ(body % HistoryTable::rowHeight, 0) << width;
        const QRect barRect(table->horizontalScrollBar()->mapTo(table, QPoint()), table->horizontalScrollBar()->size());
        EXPECT_GE(barRect.left(), DS::Radius::card / 2) << width << ": the sideways bar clears the corner";
        test::saveScreenshot(screen.window.grab().toImage(), QStringLiteral("history"),
                             QStringLiteral("table-narrow-%1").arg(width), Appearance::dark);
    }
}

// The strongest contrast any pixel of `area` makes with `fill`: antialiased
// text reaches its own colour in the middle of its strokes.
double strongestContrast(const QImage& image, const QRect& area, const QColor& fill) {
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, Theme::contrast(image.pixelColor(x, y), fill));
    return best;
}

// What the table shows sideways now: the columns in view are whole, each
// as wide as its title and figures need, and they fill the view; narrow,
// the date held at the left beside them is whole under its own title and
// beside each row's figures. Adds the columns seen to `seen`.
void expectWholeColumns(HistoryTable& table, const std::string& where, std::set<int>& seen) {
    using Column = HistorySort::Column;
    auto* header = table.horizontalHeader();
    const int room = table.viewport()->width();
    int end = 0;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (header->isSectionHidden(c)) continue;
        const int left = header->sectionViewportPosition(c);
        const int right = left + header->sectionSize(c);
        if (right <= 0 || left >= room) continue;
        const std::string title = HistoryTableModel::title(static_cast<Column>(c)).toStdString();
        EXPECT_GE(left, 0) << where << ": \"" << title << "\" cut at the left edge";
        EXPECT_LE(right, room) << where << ": \"" << title << "\" cut at the right edge";
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << where << ": \"" << title << "\"";
        if (c != static_cast<int>(Column::target))
            EXPECT_GE(header->sectionSize(c), table.neededWidth(static_cast<Column>(c)))
                << where << ": the figures of \"" << title << "\"";
        end = std::max(end, right);
        seen.insert(c);
    }
    EXPECT_EQ(end, room) << where << ": the columns in view fill it";

    const int date = static_cast<int>(Column::date);
    HistoryDateColumn* dates = table.dateColumn();
    if (!table.figuresFirst()) {
        EXPECT_FALSE(dates->isVisible()) << where << ": wide, the date is a column like the others";
        EXPECT_FALSE(header->isSectionHidden(date)) << where;
        return;
    }
    ASSERT_TRUE(dates->isVisible()) << where << ": the dates left the view";
    EXPECT_TRUE(header->isSectionHidden(date)) << where << ": the date shown twice";
    const QRect held(dates->mapTo(&table, QPoint()), dates->size());
    const QRect rows(table.viewport()->mapTo(&table, QPoint()), table.viewport()->size());
    EXPECT_EQ(held.left(), 0) << where;
    EXPECT_EQ(held.right() + 1, rows.left()) << where << ": the dates beside the columns that scroll";
    EXPECT_GE(held.width(), table.neededWidth(Column::date)) << where << ": a date cut";
    HistoryTableHeader* title = table.dateTitle();
    ASSERT_TRUE(title->isVisible()) << where;
    const QRect titleRect(title->mapTo(&table, QPoint()), title->size());
    EXPECT_EQ(titleRect.left(), held.left()) << where;
    EXPECT_EQ(titleRect.width(), held.width()) << where;
    EXPECT_EQ(titleRect.bottom() + 1, held.top()) << where << ": the title above its dates";
    EXPECT_GE(title->sectionSize(date), title->sectionSizeHint(date)) << where << ": \"Data\" cut";
    // Each row's date beside its figures, the rows scrolled up or down.
    for (int row = 0; row < table.rowsModel().rowCount(); ++row) {
        EXPECT_EQ(dates->sectionViewportPosition(row), table.rowViewportPosition(row)) << where << ", row " << row;
        EXPECT_EQ(dates->sectionSize(row), static_cast<QTableView&>(table).rowHeight(row)) << where << ", row " << row;
    }
    seen.insert(date);
}

// No column title or figure is cut at the table's edge, at any width and at
// any sideways position: the columns in view are whole and fill the view,
// each title fits its column, and scrolling brings every column into view.
TEST(HistoryTable, NoColumnIsCutAtTheEdgeAtAnyWidthOrPosition) {
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    for (const int width : {480, 520, 720, 1100, 1400}) {
        SizedScreen screen(*seeded.history, dialog, width, 1000, Appearance::light);
        auto* table = screen.view->table();
        QScrollBar* bar = table->horizontalScrollBar();
        std::set<int> seen;
        for (int position = bar->minimum(); position <= bar->maximum(); ++position) {
            bar->setValue(position);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            expectWholeColumns(*table, std::to_string(width) + " px, position " + std::to_string(position), seen);
            if (position == bar->minimum() || position == bar->maximum())
                test::saveScreenshot(
                    table->grab().toImage(), QStringLiteral("history"),
                    QStringLiteral("table-columns-%1-%2").arg(width).arg(position == bar->minimum() ? "start" : "end"),
                    Appearance::light);
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(HistorySort::columnCount))
            << width << ": every column in reach";
    }
}

// Narrow, the date stays at the left while the other columns scroll, however
// they are scrolled: with the arrow keys from column to column and back,
// and with the wheel, sideways and down (over the dates too); every row
// keeps its date beside its figures, every column comes into reach whole.
// (One step sideways took the date away, and the rows no longer said which
// test they were.)
TEST(HistoryTable, TheDateStaysAtTheLeftWhileTheOthersScroll) {
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    for (const int width : {480, 520, 720}) {
        SizedScreen screen(*seeded.history, dialog, width, 1000, Appearance::light);
        auto* table = screen.view->table();
        ASSERT_TRUE(table->figuresFirst()) << width;
        QScrollBar* bar = table->horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << width;
        auto settle = [] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        };
        const std::string at = std::to_string(width) + " px, ";

        // The arrow keys walk the current cell along the row: each column it
        // reaches is in view, whole, beside the date; then back to the first.
        auto* header = table->horizontalHeader();
        std::vector<int> order;
        for (int v = 0; v < header->count(); ++v)
            if (!header->isSectionHidden(header->logicalIndex(v))) order.push_back(header->logicalIndex(v));
        table->setFocus();
        table->setCurrentIndex(table->rowsModel().index(0, order.front()));
        settle();
        std::set<int> seen;
        for (std::size_t step = 1; step < order.size(); ++step) {
            QTest::keyClick(table, Qt::Key_Right);
            settle();
            const std::string where = at + "Right ×" + std::to_string(step);
            ASSERT_EQ(table->currentIndex().column(), order[step]) << where;
            const int left = header->sectionViewportPosition(order[step]);
            EXPECT_GE(left, 0) << where << ": the current column is out of view";
            EXPECT_LE(left + header->sectionSize(order[step]), table->viewport()->width()) << where;
            expectWholeColumns(*table, where, seen);
        }
        EXPECT_EQ(bar->value(), bar->maximum()) << at << "the last column reached";
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(HistorySort::columnCount)) << at << "every column by keys";
        for (std::size_t step = 1; step < order.size(); ++step) QTest::keyClick(table, Qt::Key_Left);
        settle();
        EXPECT_EQ(table->currentIndex().column(), order.front()) << at;
        EXPECT_EQ(bar->value(), 0) << at << "back to the first column";
        expectWholeColumns(*table, at + "back by keys", seen);

        // The wheel sideways, one notch at a time, to the end.
        auto wheel = [&](QWidget* over, QPoint delta) {
            const QPointF inside(over->width() / 2.0, over->height() / 2.0);
            QWheelEvent event(inside, over->mapToGlobal(inside), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(over, &event);
            settle();
        };
        for (int notch = 0; notch < 20 && bar->value() < bar->maximum(); ++notch) {
            const int before = bar->value();
            wheel(table->viewport(), QPoint(-120, 0));
            ASSERT_GT(bar->value(), before) << at << "the sideways wheel does not scroll";
            expectWholeColumns(*table, at + "wheel notch " + std::to_string(notch + 1), seen);
        }
        EXPECT_EQ(bar->value(), bar->maximum()) << at;

        // Down, over the rows and over the dates: the dates go with their rows.
        QScrollBar* down = table->verticalScrollBar();
        ASSERT_TRUE(down->isVisible()) << at;
        wheel(table->viewport(), QPoint(0, -120));
        const int afterRows = down->value();
        EXPECT_GT(afterRows, 0) << at << "the wheel does not scroll the rows";
        expectWholeColumns(*table, at + "rows scrolled", seen);
        wheel(table->dateColumn()->viewport(), QPoint(0, -120));
        EXPECT_GT(down->value(), afterRows) << at << "the wheel over the dates does not scroll the rows";
        expectWholeColumns(*table, at + "scrolled over the dates", seen);
    }
}

// Narrow, the dates held at the left act on their rows as the cells do: a
// click selects its row (Ctrl adds to the selection), the table takes the
// keys, a right click offers the row's test or the selection it is part
// of, the title sorts by date; and a selected date is drawn on the row's own
// selection fill, readable, in both appearances, focused or not.
TEST(HistoryTable, TheHeldDatesActOnTheirRows) {
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    using Column = HistorySort::Column;
    SizedScreen screen(*seeded.history, dialog, 480, 1000, Appearance::light);
    auto* table = screen.view->table();
    auto* dates = table->dateColumn();
    ASSERT_TRUE(table->figuresFirst());
    table->horizontalScrollBar()->setValue(2);
    QCoreApplication::processEvents();
    auto idsOf = [&](std::initializer_list<int> list) { return rowIds(*table, list); };
    auto dateOf = [&](int row) {
        return QPoint(dates->width() / 2, dates->sectionViewportPosition(row) + dates->sectionSize(row) / 2);
    };
    screen.view->interfacePicker()->setFocus();
    QTest::mouseClick(dates->viewport(), Qt::LeftButton, Qt::NoModifier, dateOf(2));
    EXPECT_EQ(screen.view->selection(), idsOf({2}));
    EXPECT_TRUE(table->hasFocus()) << "the keys go to the rows after a click on a date";
    QTest::mouseClick(dates->viewport(), Qt::LeftButton, Qt::ControlModifier, dateOf(5));
    EXPECT_EQ(screen.view->selection(), idsOf({2, 5}));

    auto offeredAt = [&](int row) { return deletionOfferedAt(*table, dates->viewport(), dateOf(row)); };
    EXPECT_EQ(offeredAt(5), idsOf({2, 5}));
    EXPECT_EQ(offeredAt(7), idsOf({7}));

    // The dates' title sorts by date, as the column's did: oldest first now.
    ASSERT_EQ(screen.view->sortOrder().front().column, Column::date);
    QWidget* title = table->dateTitle()->viewport();
    QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(title->width() / 2, title->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.view->sortOrder().front().column, Column::date);
    EXPECT_TRUE(screen.view->sortOrder().front().ascending);
    EXPECT_EQ(table->dateTitle()->sortIndicatorSection(), static_cast<int>(Column::date));
    EXPECT_EQ(table->dateTitle()->sortIndicatorOrder(), Qt::AscendingOrder);
    ASSERT_FALSE(table->rowsModel().rows().empty());
    EXPECT_EQ(table->rowsModel().rows().front().date(), seeded.history->results().back().date());

    // A selected date on its row's fill, as readable as the figures beside it.
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        Theme::apply(screen.window, appearance);
        for (const bool focused : {true, false}) {
            screen.view->setSelection(idsOf({1}));
            QApplication::setActiveWindow(&screen.window);
            if (focused)
                table->setFocus();
            else
                screen.view->interfacePicker()->setFocus();
            QCoreApplication::processEvents();
            ASSERT_EQ(table->hasFocus(), focused);
            const QImage image = table->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const std::string where = std::string(appearance == Appearance::dark ? "dark" : "light") +
                                      (focused ? ", focused" : ", unfocused");
            const QPoint origin = dates->mapTo(table, QPoint());
            const QRect date(origin.x(), origin.y() + dates->sectionViewportPosition(1), dates->width(),
                             dates->sectionSize(1));
            // The first figure in view beside it.
            const QRect figure = table->visualRect(table->rowsModel().index(1, table->columnAt(10)))
                                     .translated(table->viewport()->pos());
            const QColor rowFill = image.pixelColor(figure.left() + 2, figure.top() + 2);
            const QColor dateFill = image.pixelColor(date.left() + 2, date.top() + 2);
            EXPECT_LT(test::colorDistance(dateFill, rowFill), 3)
                << where << ": the date on " << dateFill.name().toStdString() << ", its row on "
                << rowFill.name().toStdString();
            EXPECT_GE(strongestContrast(image, date.adjusted(1, 1, -1, -1), dateFill), 4.5) << where;
            test::saveScreenshot(image, QStringLiteral("history"),
                                 QStringLiteral("table-held-dates-%1").arg(focused ? "focused" : "unfocused"),
                                 appearance);
        }
    }
}

// A right click on a row offers to delete that row's test, or the whole
// selection when the row is part of it: the menu once took the click's place
// in the rows for one in the table, and offered the test of the row above.
TEST(HistoryTable, ARightClickOffersTheTestOfTheRowClicked) {
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    const int download = static_cast<int>(HistorySort::Column::download);
    for (const int width : {1100, 480}) {
        SizedScreen screen(*seeded.history, dialog, width, 1000, Appearance::light);
        auto* table = screen.view->table();
        auto idsOf = [&](std::initializer_list<int> list) { return rowIds(*table, list); };
        // What the menu opened at the row's cell deletes when chosen.
        auto offeredAt = [&](int row) {
            return deletionOfferedAt(*table, table->viewport(),
                                     table->visualRect(table->rowsModel().index(row, download)).center());
        };
        for (const int row : {0, 3, 7}) EXPECT_EQ(offeredAt(row), idsOf({row})) << width << " px, row " << row;
        screen.view->setSelection(idsOf({2, 3}));
        QCoreApplication::processEvents();
        EXPECT_EQ(offeredAt(3), idsOf({2, 3})) << width << " px: the selection it is part of";
        EXPECT_EQ(offeredAt(5), idsOf({5})) << width << " px: a row outside the selection";
    }
}

// The card's four corners stay round wherever the table is scrolled, down
// or sideways, and after the window turns dark: the table raises its scroll
// bars' holders when it lays them out again, and the titles' strip beside
// the rows once covered the rounded top right corner.
TEST(HistoryTable, ItsCornersStayRoundWhenItScrollsOrTurnsDark) {
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    for (const int width : {480, 720, 1100})
        for (const Appearance first : {Appearance::light, Appearance::dark}) {
            SizedScreen screen(*seeded.history, dialog, width, 1000, first);
            auto* table = screen.view->table();
            auto look = [&](const std::string& when) {
                screen.view->page()->ensureWidgetVisible(table, 0, 0);
                for (int i = 0; i < 3; ++i) {
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents();
                }
                const QImage image = screen.window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
                const QPoint origin = table->mapTo(&screen.window, QPoint());
                const QColor page = screen.window.palette().color(QPalette::Window);
                const int right = table->width() - 1, bottom = table->height() - 1;
                for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
                    ASSERT_TRUE(image.rect().contains(origin + corner)) << width << " px " << when;
                    EXPECT_EQ(image.pixelColor(origin + corner).rgb(), page.rgb())
                        << width << " px, " << (first == Appearance::dark ? "dark" : "light") << ", " << when
                        << ": the corner at " << corner.x() << "," << corner.y() << " is square";
                }
            };
            look("as shown");
            ASSERT_TRUE(table->verticalScrollBar()->isVisible());
            table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
            look("scrolled down");
            table->horizontalScrollBar()->setValue(1);
            look("scrolled sideways");
            Theme::apply(screen.window, first == Appearance::dark ? Appearance::light : Appearance::dark);
            look("switched");
        }
}

// Selected rows read on the selection fill: every figure, grade letter and
// symbol at 4.5:1 at least, in both appearances, in the focused table and in
// one that lost the focus.
TEST(HistoryTable, ASelectedRowReadsOnTheSelectionFill) {
    std::vector<SpeedTestResult> three{internetAt(1, 0, 100), lanAt(101, 60, 500), internetAt(2, 120, 90)};
    HistoryScreen screen(three);
    auto [seeded, dialog, view, host] = screen.parts();
    auto* table = view.table();
    using Column = HistorySort::Column;
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        for (const bool focused : {true, false}) {
            Theme::apply(host.window(), appearance);
            host.layOut();
            QApplication::setActiveWindow(&host.window());
            // Newest first: the internet test graded B, then the LAN one graded A+.
            table->clearSelection();
            table->selectRow(0);
            table->selectionModel()->select(table->rowsModel().index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (focused)
                table->setFocus();
            else
                view.interfacePicker()->setFocus();
            ASSERT_EQ(view.selection().size(), 2u);
            ASSERT_EQ(table->hasFocus(), focused);
            const QImage image = table->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const QString name = QStringLiteral("selected-rows-%1").arg(focused ? "focused" : "unfocused");
            test::saveScreenshot(image, QStringLiteral("history"), name, appearance);
            const QPalette& palette = table->palette();
            const auto group = focused ? QPalette::Active : QPalette::Inactive;
            const double paletteRatio = Theme::contrast(palette.color(group, QPalette::HighlightedText),
                                                        palette.color(group, QPalette::Highlight));
            const std::string where = std::string(focused ? " focused" : " unfocused") +
                                      (appearance == Appearance::dark ? " dark" : " light") +
                                      "; the palette's selection pair itself reads " + std::to_string(paletteRatio) +
                                      ":1";
            for (int row = 0; row < 2; ++row) {
                for (int c = 0; c < HistorySort::columnCount; ++c) {
                    const QRect cell = table->visualRect(table->rowsModel().index(row, c));
                    ASSERT_TRUE(image.rect().contains(cell.center())) << c;
                    const QColor fill = image.pixelColor(cell.left() + 2, cell.top() + 2);
                    const std::string what = table->rowsModel().index(row, c).data().toString().toStdString();
                    QRect text = cell.adjusted(1, 1, -1, -1);
                    if (c == static_cast<int>(Column::kind) || c == static_cast<int>(Column::interface)) {
                        // The symbol before the type and the interface is a
                        // graphic: 3:1, as for any symbol beside its words.
                        const int left = cell.left() + HistoryCellDelegate::padding;
                        const QRect symbol(left, cell.center().y() - HistoryCellDelegate::symbolSize / 2,
                                           HistoryCellDelegate::symbolSize, HistoryCellDelegate::symbolSize);
                        EXPECT_GE(strongestContrast(image, symbol, fill), 3.0) << "symbol of " << what << where;
                        text.setLeft(symbol.right() + HistoryCellDelegate::symbolGap);
                    }
                    EXPECT_GE(strongestContrast(image, text, fill), 4.5)
                        << what << where << ", on " << fill.name().toStdString();
                }
            }
        }
    }
}

// The header's symbols follow the appearance the window has now.
TEST(SpeedHistoryView, HeaderSymbolsFollowTheAppearance) {
    HistoryScreen screen(thirty());
    auto [seeded, dialog, view, host] = screen.parts();
    auto ink = [](const QIcon& icon) { return test::iconInk(icon); };
    host.shoot(QStringLiteral("history"), QStringLiteral("all-switched"), Appearance::light);
    ASSERT_FALSE(view.exportButton()->icon().isNull());
    ASSERT_FALSE(view.deleteButton()->icon().isNull());
    const double light = ink(view.exportButton()->icon()).lightnessF();
    host.shoot(QStringLiteral("history"), QStringLiteral("all-switched"), Appearance::dark);
    const double dark = ink(view.exportButton()->icon()).lightnessF();
    EXPECT_LT(light, 0.4);
    EXPECT_GT(dark, 0.6);
    EXPECT_GT(ink(view.deleteButton()->icon()).lightnessF(), 0.6);
    ASSERT_NE(view.chartCard()->axisTitle(), nullptr);
    EXPECT_EQ(view.chartCard()->axisTitle()->text(), QStringLiteral("Mbps"));
    EXPECT_TRUE(view.chartCard()->axisTitle()->isVisibleTo(view.chartCard()));
}

// The interface picker's entries carry the symbol of their kind in the tones
// of the window's appearance, from the start and after a switch, on the
// closed picker and in its open list; the list opens dark in a window dark
// from the start.
TEST(SpeedHistoryView, InterfacePickerEntriesCarryTheirKindSymbol) {
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    SizedScreen screen(*seeded.history, dialog, 1100, 900, Appearance::dark);
    QComboBox* picker = screen.view->interfacePicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_TRUE(picker->itemIcon(0).isNull()) << "every interface: no kind";
    auto expectSymbols = [&](const char* appearance) {
        const QPalette& palette = screen.view->palette();
        const std::pair<int, InterfaceKind> entries[] = {{1, InterfaceKind::wifi}, {2, InterfaceKind::ethernet}};
        for (const auto& [i, kind] : entries) {
            const QIcon icon = picker->itemIcon(i);
            ASSERT_FALSE(icon.isNull()) << picker->itemText(i).toStdString();
            const QImage expected = SymbolIcon::pixmap(std::string(InterfaceKinds::systemImage(kind)),
                                                       Theme::secondary(palette), SpeedHistoryView::pickerSymbolSize, 1)
                                        .toImage()
                                        .convertToFormat(QImage::Format_ARGB32);
            const QImage shown =
                icon.pixmap(QSize(SpeedHistoryView::pickerSymbolSize, SpeedHistoryView::pickerSymbolSize), 1.0)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(shown, expected) << picker->itemText(i).toStdString() << " " << appearance;
        }
    };
    // The open list draws each entry's symbol before its name, as the closed picker does.
    auto openList = [&](Appearance appearance, const QString& name) {
        picker->showPopup();
        QCoreApplication::processEvents();
        QWidget* list = picker->view()->window();
        EXPECT_NE(list, &screen.window);
        const QImage open = list->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        test::saveScreenshot(open, QStringLiteral("history"), name, appearance);
        for (int i = 1; i < picker->count(); ++i) {
            const QModelIndex index = picker->model()->index(i, 0);
            const QRect row(picker->view()->viewport()->mapTo(list, picker->view()->visualRect(index).topLeft()),
                            picker->view()->visualRect(index).size());
            // The entry's symbol, where the row's padding ends: its strokes as
            // its icon has them, laid over the row's fill.
            const int size = SpeedHistoryView::pickerSymbolSize;
            const QPoint at(row.left() + ComboRowDelegate::inset + ComboRowDelegate::padding,
                            row.top() + (row.height() - size) / 2);
            const QColor fill = open.pixelColor(row.left() + 2, row.center().y());
            const QImage symbol =
                picker->itemIcon(i).pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            int strongest = 0;
            for (int y = 0; y < symbol.height(); ++y)
                for (int x = 0; x < symbol.width(); ++x)
                    strongest = std::max(strongest, symbol.pixelColor(x, y).alpha());
            int strokes = 0, matching = 0;
            for (int y = 0; y < symbol.height(); ++y)
                for (int x = 0; x < symbol.width(); ++x) {
                    const QColor c = symbol.pixelColor(x, y);
                    if (c.alpha() < strongest * 9 / 10) continue;
                    ++strokes;
                    const double a = c.alphaF();
                    const QColor expected =
                        QColor::fromRgbF(static_cast<float>(c.redF() * a + fill.redF() * (1 - a)),
                                         static_cast<float>(c.greenF() * a + fill.greenF() * (1 - a)),
                                         static_cast<float>(c.blueF() * a + fill.blueF() * (1 - a)));
                    if (test::colorDistance(open.pixelColor(at + QPoint(x, y)), expected) < 30) ++matching;
                }
            EXPECT_GT(strokes, 8) << picker->itemText(i).toStdString();
            EXPECT_GE(matching, strokes * 9 / 10)
                << picker->itemText(i).toStdString() << ": the symbol is missing from the open list (" << matching
                << " of " << strokes << " strokes)";
        }
        picker->hidePopup();
        return open;
    };
    expectSymbols("dark");
    EXPECT_GT(test::iconInk(picker->itemIcon(1)).lightnessF(), 0.6);
    EXPECT_GT(test::darkShare(openList(Appearance::dark, QStringLiteral("interface-list"))), 0.6)
        << "the list is dark in a dark window";

    Theme::apply(screen.window, Appearance::light);
    QCoreApplication::processEvents();
    expectSymbols("switched to light");
    EXPECT_LT(test::iconInk(picker->itemIcon(1)).lightnessF(), 0.4);
    EXPECT_LT(test::darkShare(openList(Appearance::light, QStringLiteral("interface-list-switched"))), 0.4);

    // Chosen, the interface shows its symbol and its whole name.
    screen.view->setInterfaceFilter("wlan0");
    QCoreApplication::sendPostedEvents();
    EXPECT_GE(picker->width(), picker->sizeHint().width());
    test::saveScreenshot(screen.view->filterBar()->grab().toImage(), QStringLiteral("history"),
                         QStringLiteral("interface-chosen"), Appearance::light);
}

// At a narrow width each interface gets a block of its own instead of a grid
// whose every cell would be cut; at a wide one the grid stays.
TEST(InterfaceComparisonCard, NarrowCardsStackTheRowsAndCutNoText) {
    const auto rows = InterfaceComparison::rows(HistoryFilter{}.apply(SeededHistory(thirty()).history->results()));
    ASSERT_EQ(rows.size(), 2u);
    for (const int width : {480, 520, 720, 1100}) {
        auto* card = new InterfaceComparisonCard(rows);
        test::ViewHost host(card, width);
        host.shootBoth(QStringLiteral("history"), QStringLiteral("comparison-%1").arg(width));
        EXPECT_EQ(card->isStacked(), width < 720) << width;
        for (auto* label : card->findChildren<TextLabel*>())
            if (label->isVisibleTo(card))
                EXPECT_FALSE(label->isTruncated(label->width()))
                    << width << " " << label->text().toStdString() << " in " << label->width();
    }
}

// A narrow window moves the interface picker under the kind filter instead of
// making the page scroll sideways, also when it was narrowed after it was
// shown; a wide one keeps the filters on one line.
TEST(SpeedHistoryView, ANarrowWindowNeverScrollsSideways) {
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    for (const int width : {480, 720, 1100}) {
        auto* view = new SpeedHistoryView(*seeded.history, dialog);
        view->setMinimumHeight(1500);
        test::ViewHost host(view, width);
        for (const int id : {101, 1}) {
            view->setSelection({idOf(id)});
            host.layOut();
            EXPECT_EQ(view->pickerOnItsOwnLine(), width < 720) << width;
            EXPECT_LE(view->page()->widget()->width(), view->page()->viewport()->width()) << width << " " << id;
            EXPECT_LE(view->filterBar()->minimumSizeHint().width(), view->filterBar()->width()) << width;
            EXPECT_GE(view->interfacePicker()->width(), view->interfacePicker()->sizeHint().width())
                << width << ": the picker's names are not cut";
            // The chart's title is whole; the dash note is in the header or under the chart.
            auto* chart = view->chartCard();
            EXPECT_FALSE(chart->titleLabel()->isTruncated(chart->titleLabel()->width())) << width;
            EXPECT_NE(chart->dashNote()->isVisibleTo(chart), chart->noteBelow()->isVisibleTo(chart)) << width;
        }
    }
    // A window of an ordinary height, whose page scrolls, opened at that
    // width or made narrow after it was shown: the page is as narrow as the
    // window (filters first laid out for a wider page must not hold it wide).
    for (const auto& [width, first] :
         std::vector<std::pair<int, int>>{{480, 480}, {520, 520}, {720, 720}, {480, 1100}, {520, 1100}, {720, 1100}}) {
        SizedScreen screen(*seeded.history, dialog, first, 900, Appearance::light);
        screen.window.resize(width, 900);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        auto* page = screen.view->page();
        EXPECT_TRUE(page->verticalScrollBar()->isVisible()) << width;
        EXPECT_EQ(screen.view->pickerOnItsOwnLine(), width < 720) << width;
        EXPECT_LE(page->widget()->width(), page->viewport()->width()) << width << ": the page scrolls sideways";
        const QRect table(screen.view->table()->mapTo(&screen.window, QPoint()), screen.view->table()->size());
        EXPECT_LE(table.right(), screen.window.width() - 1) << width << ": the table runs past the window";
    }
}

}  // namespace
}  // namespace kestrava
