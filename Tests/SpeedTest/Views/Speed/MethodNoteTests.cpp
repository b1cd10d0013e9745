// "Como medimos" open on the internet screen over the real model: its
// paragraph as a reader sees it on the page, and the screen at every width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Engine/Internet/FakeFastService.hpp"
#include "SpeedTest/Views/Speed/InternetScreen.hpp"
#include "SpeedTest/Views/Speed/MethodNote.hpp"
#include "SpeedTest/Views/SweepSupport.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/SecondaryTone.hpp"

namespace kestrava::test {
namespace {

// The paragraph explains the figures: the secondary tone, 4.5:1 on the page
// and below the window text; its disclosure reads too. Light, dark from the
// start and switched to dark.
TEST(MethodNote, TheParagraphReadsInTheSecondaryToneOnThePage) {
    testing::FakeFastService service;
    Screen s(service.settings());
    for (const AppearanceCase& c : appearanceCases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        Theme::apply(window, c.first);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* view = new InternetSpeedView(*s.model, s.selection, MethodText::Service{}, &window);
        column->addWidget(view);
        window.resize(720, 600);
        window.show();
        QCoreApplication::processEvents();
        view->methodNote()->setExpanded(true);
        showWholePage(*view);
        window.resize(720, window.minimumSizeHint().height());
        column->activate();
        QCoreApplication::processEvents();
        Theme::apply(window, c.shown);
        QCoreApplication::processEvents();
        const QLabel* paragraph = view->methodNote()->text();
        ASSERT_TRUE(paragraph->isVisibleTo(&window));
        const QImage image = renderSharp(window);
        saveScreenshot(image, QStringLiteral("SpeedTest/Speed"),
                       QStringLiteral("method-open%1").arg(c.first != c.shown ? "-switched" : ""), c.shown);
        EXPECT_EQ(textInk(image, sharpRect(paragraph, &window)).background,
                  Theme::windowBackground(window.palette()).rgb() | 0xff000000u)
            << "the paragraph lies on the page";
        expectSecondaryTone(image, window, {{"the paragraph", paragraph}});
        const TextInk toggle = textInk(image, sharpRect(view->methodNote()->toggle(), &window));
        EXPECT_GE(toggle.contrast, 4.5) << toggle.ink.name().toStdString() << " on "
                                        << toggle.background.name().toStdString();
    }
}

// The screen with the note open, at the four widths, light, dark and switched.
TEST(MethodNote, OpenOnTheInternetScreenAtEveryWidth) {
    testing::FakeFastService service;
    Screen s(service.settings());
    auto make = [&](QWidget* parent) -> QWidget* {
        auto* view = new InternetSpeedView(*s.model, s.selection, MethodText::Service{}, parent);
        view->methodNote()->setExpanded(true);
        return view;
    };
    sweepScreen(QStringLiteral("SpeedTest/Sweep"), QStringLiteral("internet-method-open"), make,
                wholePage([&](QWidget&) { s.main.drain(); }));
}

}  // namespace
}  // namespace kestrava::test
