#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadEventsCard.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadRunCardsContent.hpp"

namespace kestrava {
namespace {

std::vector<LoadEvent> manyEvents(int count) {
    std::vector<LoadEvent> events;
    for (int i = 0; i < count; ++i)
        events.emplace_back(i, i % 5 == 0 ? LoadEvent::Kind::warning : LoadEvent::Kind::step,
                            i % 5 == 0 ? "Evento " + std::to_string(i) +
                                             ": uma frase longa que precisa quebrar em mais de uma linha dentro da "
                                             "sua linha de eventos sem ser cortada no fim, nem embaixo."
                                       : "Evento " + std::to_string(i));
    return events;
}

QString textOf(QWidget* row) { return row->findChild<QLabel*>(QStringLiteral("eventText"))->text(); }

// The rows made are those in view, in order, each whole and apart from the
// next; the rest are counted but not made.
void expectViewFilled(LoadEventsCard& card, const std::vector<LoadEvent>& events) {
    QScrollArea* list = card.list();
    const int top = list->verticalScrollBar()->value();
    const auto rows = card.builtRows();
    ASSERT_FALSE(rows.empty());
    int shownRows = 0;
    QWidget* previous = nullptr;
    for (QWidget* row : rows) {
        auto* text = row->findChild<QLabel*>(QStringLiteral("eventText"));
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "cut: " << textOf(row).toStdString();
        EXPECT_LE(row->x() + text->geometry().right(), list->viewport()->width()) << "past the right edge";
        if (previous) EXPECT_GE(row->y(), previous->geometry().bottom() + 1) << "rows overlap";
        previous = row;
        if (row->geometry().bottom() >= top && row->y() < top + list->viewport()->height()) ++shownRows;
    }
    EXPECT_GT(shownRows, 0);
    // What is in view is the right part of the list, newest first.
    const int n = static_cast<int>(events.size());
    for (std::size_t p = 0; p + 1 < rows.size(); ++p) {
        const int a = textOf(rows[p]).section(' ', 1, 1).remove(':').toInt();
        const int b = textOf(rows[p + 1]).section(' ', 1, 1).remove(':').toInt();
        EXPECT_EQ(a, b + 1);
        EXPECT_LT(a, n);
    }
}

// The card at the top of a light window of `width`, shown.
struct CardWindow {
    QWidget window;
    LoadEventsCard* card = new LoadEventsCard;
    explicit CardWindow(int width) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(card);
        layout->addStretch();
        Theme::apply(window, Appearance::light);
        window.resize(width, 500);
        window.show();
    }
};

TEST(LoadEventsCardTest, LongListMakesOnlyTheRowsInViewAndScrollsToTheOldest) {
    CardWindow shown(700);
    LoadEventsCard* card = shown.card;
    auto events = manyEvents(3000);
    card->setEvents(events);
    QApplication::processEvents();
    EXPECT_EQ(card->rowCount(), 3000U);
    EXPECT_FALSE(card->list()->widget()->autoFillBackground()) << "the list lies on the card's own fill";
    EXPECT_FALSE(card->list()->viewport()->autoFillBackground());
    EXPECT_LT(card->builtRows().size(), 40U);
    EXPECT_EQ(card->list()->height(), LoadEventsCard::maximumListHeight);
    EXPECT_EQ(textOf(card->builtRows().front()).toStdString(), events.back().text) << "newest first";
    expectViewFilled(*card, events);

    // The foot of the list holds the first event, whole.
    auto* bar = card->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_LT(card->builtRows().size(), 40U);
    EXPECT_EQ(textOf(card->builtRows().back()).toStdString(), events.front().text);
    const QWidget* oldest = card->builtRows().back();
    EXPECT_LE(oldest->geometry().bottom() - bar->value(), card->list()->viewport()->height());
    expectViewFilled(*card, events);

    // Halfway down, then a new event arrives at the top.
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    expectViewFilled(*card, events);
    events.emplace_back(4000, LoadEvent::Kind::breach, "Evento 3000");
    card->setEvents(events);
    bar->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(card->rowCount(), 3001U);
    EXPECT_EQ(textOf(card->builtRows().front()), "Evento 3000");
    expectViewFilled(*card, events);

    // Narrower: the long texts take more lines and the list stays in order.
    shown.window.resize(420, 500);
    QApplication::processEvents();
    expectViewFilled(*card, events);
    EXPECT_EQ(card->rowTop(0), 0);
    EXPECT_GT(card->rowTop(1), 0);

    // Another run starts the list again.
    const auto shorter = manyEvents(2);
    card->setEvents(shorter);
    QApplication::processEvents();
    EXPECT_EQ(card->rowCount(), 2U);
    EXPECT_EQ(card->builtRows().size(), 2U);
    EXPECT_LT(card->list()->height(), LoadEventsCard::maximumListHeight);
    EXPECT_EQ(card->list()->verticalScrollBar()->maximum(), 0);
    card->setEvents({});
    EXPECT_TRUE(card->placeholder()->isVisibleTo(card));
    EXPECT_FALSE(card->list()->isVisibleTo(card));
}

// The events of a run as records stored before every event had its own id
// keep them: all nil.
std::vector<LoadEvent> storedEvents(const std::string& last, int count = 23, double from = 0) {
    std::vector<LoadEvent> events;
    for (int i = 0; i + 1 < count; ++i) {
        LoadEvent e;
        e.t = from + 5.0 * i;
        e.kind = LoadEvent::Kind::step;
        e.text = "Rampa: " + std::to_string(500 * (i + 1)) + " conexões.";
        events.push_back(e);
    }
    LoadEvent e;
    e.t = from + 5.0 * count;
    e.kind = LoadEvent::Kind::breach;
    e.text = last;
    events.push_back(e);
    return events;
}

// What the rows made say, newest first: the time and the text of each.
std::vector<std::string> shownRows(const LoadEventsCard& card) {
    std::vector<std::string> out;
    for (QWidget* row : card.builtRows())
        out.push_back(row->findChild<TextLabel*>(QStringLiteral("eventClock"))->text().toStdString() + " " +
                      textOf(row).toStdString());
    return out;
}

std::vector<std::string> expectedRows(const std::vector<LoadEvent>& events, std::size_t count) {
    std::vector<std::string> out;
    for (auto it = events.rbegin(); it != events.rend() && out.size() < count; ++it)
        out.push_back(LoadTime::clock(it->t) + " " + it->text);
    return out;
}

// A list given after another shows its own rows, whatever the two lists'
// ids say: nil for all, one id for every event, the same events at other
// times or of another kind. A list that only grew keeps the rows it had.
TEST(LoadEventsCardTest, AListGivenAfterAnotherShowsItsOwnRowsWhateverTheIds) {
    const auto breaking = storedEvents("Ponto de ruptura em 3.500 conexões: falhas acima do limite. Parando.");
    const auto stillBad = storedEvents("Ainda com problema em 6.000 conexões: voltando ao último nível bom.");
    Uuid one = Uuid::random();
    auto sameId = [&](std::vector<LoadEvent> events) {
        for (auto& e : events) e.id = one;
        return events;
    };
    auto later = breaking;
    for (auto& e : later) e.t += 7;
    auto otherKind = breaking;
    otherKind.back().kind = LoadEvent::Kind::warning;
    auto grown = breaking;
    grown.push_back(LoadEvent(200, LoadEvent::Kind::info, "Fim: parado por você."));
    struct Case {
        const char* name;
        std::vector<LoadEvent> first;
        std::vector<LoadEvent> second;
    };
    const std::vector<Case> cases{
        {"nil ids", stillBad, breaking},
        {"one id for all", sameId(stillBad), sameId(breaking)},
        {"same texts at other times", breaking, later},
        {"another kind", breaking, otherKind},
        {"grown", breaking, grown},
    };
    for (const auto& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* card = new LoadEventsCard;
        layout->addWidget(card);
        Theme::apply(window, Appearance::light);
        window.resize(700, 500);
        window.show();
        card->setEvents(c.first);
        QApplication::processEvents();
        const QWidget* oldTop = card->builtRows().front();
        card->setEvents(c.second);
        QApplication::processEvents();
        EXPECT_EQ(card->rowCount(), c.second.size()) << c.name;
        const auto shown = shownRows(*card);
        ASSERT_FALSE(shown.empty()) << c.name;
        EXPECT_EQ(shown, expectedRows(c.second, shown.size())) << c.name;
        const auto kinds = card->builtRows().front()->findChild<SymbolView*>(QStringLiteral("eventSymbol"));
        ASSERT_TRUE(kinds);
        EXPECT_EQ(kinds->symbol(), LoadRunCardsContent::eventSymbol(c.second.back().kind)) << c.name;
        if (std::string(c.name) == "grown") {
            const auto rows = card->builtRows();
            EXPECT_NE(std::find(rows.begin(), rows.end(), oldTop), rows.end()) << "a list that grew keeps its rows";
        }
    }
}

// Rows measured taller than they turn out (one long word, which the label
// does not break) shrink a list near its height limit as they are made:
// scrolled to the foot, the scroll bar moves and the scroll bar comes and goes
// under the card while it fills the view. Every row in view is still made,
// whole and in order.
TEST(LoadEventsCardTest, RowsShorterThanMeasuredAtTheFootOfTheListStayMadeAndInOrder) {
    for (const int width : {320, 400, 500})
        for (const int count : {4, 5, 6})
            for (const std::size_t word : {160U, 300U}) {
                const std::string name =
                    std::to_string(width) + " px, " + std::to_string(count) + " of " + std::to_string(word);
                CardWindow shown(width);
                LoadEventsCard* card = shown.card;
                std::vector<LoadEvent> events;
                for (int i = 0; i < count; ++i)
                    events.emplace_back(i, LoadEvent::Kind::step,
                                        "Evento " + std::to_string(i) + ": " + std::string(word, 'x'));
                card->setEvents(events);
                QApplication::processEvents();
                auto* bar = card->list()->verticalScrollBar();
                bar->setValue(bar->maximum());
                QApplication::processEvents();
                SCOPED_TRACE(name);
                expectViewFilled(*card, events);
                const auto rows = card->builtRows();
                ASSERT_FALSE(rows.empty());
                for (QWidget* row : rows) {
                    ASSERT_TRUE(row);
                    EXPECT_TRUE(row->isVisible());
                }
                // Every row is in view: the list holds them all.
                EXPECT_EQ(rows.size(), events.size());
                EXPECT_EQ(textOf(rows.back()).toStdString(), events.front().text) << "the oldest at the foot";
            }
}

}  // namespace
}  // namespace kestrava
