#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Views/Dashboard/LoadEventsCard.hpp"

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

TEST(LoadEventsCardTest, LongListMakesOnlyTheRowsInViewAndScrollsToTheOldest) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new LoadEventsCard;
    layout->addWidget(card);
    layout->addStretch();
    Theme::apply(window, Appearance::light);
    window.resize(700, 500);
    window.show();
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
    window.resize(420, 500);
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

}  // namespace
}  // namespace kestrava
