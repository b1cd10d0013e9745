// The chosen probe's fact line as a reader sees it on the target card, against
// real probes on loopback addresses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "DesignSystem/Card.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/Probe/ProbeFacts.hpp"
#include "SpeedTest/Views/Probe/ProbeViewsTest.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/SecondaryTone.hpp"

namespace kestrava::test {
namespace {

// The facts ("Debian GNU/Linux 12 · 127.0.0.1 · cabo") are information, not a
// placeholder: the secondary tone, 4.5:1 on the card and below the window
// text, light, dark from the start and switched to dark.
TEST_F(ProbeViewsTest, TheFactLineReadsInTheSecondaryToneOnTheCard) {
    auto m = discovered(false);
    for (const AppearanceCase& c : appearanceCases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        Theme::apply(window, c.first);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        auto* card = new Card(QStringLiteral("Alvo"));
        auto* identity = new TargetIdentity(*m, loopbackContext());
        card->addContent(identity);
        column->addWidget(card);
        column->addStretch(1);
        window.resize(900, window.sizeHint().height());
        window.show();
        QCoreApplication::processEvents();
        Theme::apply(window, c.shown);
        QCoreApplication::processEvents();
        ASSERT_TRUE(identity->facts());
        ASSERT_GE(identity->facts()->shownIndex(), 0);
        const QImage image = renderSharp(window);
        saveScreenshot(image, QStringLiteral("SpeedTest/Probe"),
                       QStringLiteral("facts-on-card%1").arg(c.first != c.shown ? "-switched" : ""), c.shown);
        const QLabel* line = identity->facts()->findChild<QLabel*>();
        ASSERT_TRUE(line);
        expectSecondaryTone(image, window, {{identity->facts()->shownText().toStdString(), line}});
    }
}

}  // namespace
}  // namespace kestrava::test
