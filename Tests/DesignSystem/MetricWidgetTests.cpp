#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/KeyValueRow.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/PhaseSteps.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/QualityDot.hpp"
#include "DesignSystem/SignalBars.hpp"
#include "DesignSystem/Sparkline.hpp"
#include "DesignSystem/StatusDot.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "RenderSupport.hpp"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;

namespace {
QColor q(Quality quality) { return Theme::mark(QualityStyle::color(quality)); }
QColor metric(const RgbColor& c) { return Theme::mark(c); }
}  // namespace

TEST(MetricTile, FullAndMinimalTiles) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget page;
        auto* grid = new QGridLayout(&page);
        grid->setSpacing(16);
        auto* full =
            new MetricTile("Download", "943", QString("Mbps"), "arrow.down.circle.fill", metric(DS::Metric::download),
                           QString("pico 951 Mbps · 8 conexões"), Quality::excellent, true);
        auto* minimal = new MetricTile("Latência", "3,2", std::nullopt, "timer", metric(DS::Metric::latency));
        auto* wide =
            new MetricTile("Vazão", "123.456.789", QString("Mbps"), "arrow.up.arrow.down", metric(DS::Metric::upload));
        grid->addWidget(full, 0, 0);
        grid->addWidget(minimal, 0, 1);
        grid->addWidget(wide, 1, 0);
        QImage image = render(page, "MetricTiles", appearance, QSize(560, 300));

        EXPECT_NE(full->qualityDot(), nullptr);
        EXPECT_NE(full->footnoteLabel(), nullptr);
        EXPECT_TRUE(full->symbol()->isPulsing());
        EXPECT_EQ(full->accessibleName(), "Download, 943 Mbps, pico 951 Mbps · 8 conexões, Excelente");
        EXPECT_EQ(minimal->qualityDot(), nullptr);
        EXPECT_EQ(minimal->unitLabel(), nullptr);
        EXPECT_EQ(minimal->footnoteLabel(), nullptr);
        EXPECT_FALSE(minimal->symbol()->isPulsing());
        // A value too wide shrinks down to 60 % before it is cut.
        QFont fitted = wide->valueLabel()->fittedFont(60);
        EXPECT_EQ(fitted.pixelSize(), 18);
        // The quality dot is drawn in the grade's colour.
        QRect dot(full->qualityDot()->mapTo(&page, QPoint(0, 0)), full->qualityDot()->size());
        EXPECT_LT(colorDistance(image.pixelColor(dot.center()), q(Quality::excellent)), 30);
    }
}

// A percentage reads the same on a tile as in every other text: "0,0%".
TEST(MetricTile, APercentSignSitsAgainstItsNumber) {
    MetricTile loss("Perda de pacotes", "0,0", QString("%"), "xmark.circle", metric(DS::Metric::loss));
    MetricTile speed("Download", "943", QString("Mbps"), "arrow.down.circle.fill", metric(DS::Metric::download));
    EXPECT_EQ(loss.accessibleName(), "Perda de pacotes, 0,0%");
    EXPECT_EQ(speed.accessibleName(), "Download, 943 Mbps");
    loss.resize(220, 120);
    speed.resize(220, 120);
    loss.show();
    speed.show();
    QCoreApplication::sendPostedEvents();
    auto gap = [](MetricTile& t) { return t.unitLabel()->x() - t.valueLabel()->geometry().right(); };
    EXPECT_LT(gap(loss), gap(speed));
}

TEST(QualityBadge, TextAndColours) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget row;
        auto* grid = new QHBoxLayout(&row);
        std::vector<QualityBadge*> badges;
        for (auto grade : Quality::allCases()) badges.push_back(new QualityBadge(grade));
        badges.push_back(new QualityBadge(Quality::good, QString("Sem perdas")));
        for (auto* b : badges) grid->addWidget(b);
        QImage image = render(row, "QualityBadges", appearance);
        EXPECT_EQ(badges[3]->text(), "Bom");
        EXPECT_EQ(badges[0]->text(), "Crítico");
        EXPECT_EQ(badges.back()->text(), "Sem perdas");
        EXPECT_EQ(badges.back()->quality(), Quality::good);
        for (auto* b : badges) {
            QRect r(b->mapTo(&row, QPoint(0, 0)), b->size());
            // The symbol and text in the grade's variant that reads on its capsule.
            EXPECT_TRUE(containsColor(image, r, Theme::qualityText(b->quality(), Theme::palette(appearance), 0.14), 25))
                << b->text().toStdString();
        }
    }
}

TEST(QualityDot, TooltipAndAccessibilityAreTheLabel) {
    QualityDot dot(Quality::fair);
    EXPECT_EQ(dot.toolTip(), "Regular");
    EXPECT_EQ(dot.accessibleName(), "Regular");
    EXPECT_EQ(dot.size(), QSize(8, 8));
    QImage image = render(dot, "QualityDot", Appearance::light, QSize(8, 8));
    EXPECT_LT(colorDistance(image.pixelColor(4, 4), q(Quality::fair)), 10);
}

TEST(StatusDot, HaloOnlyWhilePulsing) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QColor green = q(Quality::excellent);
        StatusDot still(green, false);
        QImage a = render(still, "StatusDot-still", appearance, QSize(14, 14));
        EXPECT_FALSE(still.animate());
        QColor bg = Theme::windowBackground(Theme::palette(appearance));
        EXPECT_LT(colorDistance(a.pixelColor(7, 7), green), 10);
        EXPECT_LT(colorDistance(a.pixelColor(7, 1), bg), 3);  // no halo

        StatusDot pulsing(green, true);
        pulsing.show();  // comes on screen: the animation starts
        EXPECT_TRUE(pulsing.animate());
        QImage b = render(pulsing, "StatusDot-pulsing", appearance, QSize(14, 14));
        // Halo at scale 0.6 (radius 4.2) and full opacity: ring of 35 % tint just outside the dot.
        EXPECT_DOUBLE_EQ(pulsing.haloScale(), 0.6);
        EXPECT_DOUBLE_EQ(pulsing.haloOpacity(), 1);

        StatusDot late(green, false);
        late.show();
        late.setPulsing(true);  // turned on after it appeared: still halo
        EXPECT_FALSE(late.animate());
        EXPECT_DOUBLE_EQ(late.haloScale(), 0.6);
    }
}

TEST(SignalBars, LevelsAndFill) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget row;
        auto* lay = new QHBoxLayout(&row);
        auto* full = new SignalBars(7, q(Quality::excellent));
        auto* none = new SignalBars(-2, q(Quality::excellent));
        auto* fromGood = SignalBars::fromRSSI(-60);
        auto* fromPoor = SignalBars::fromRSSI(-75);
        auto* fromNone = SignalBars::fromRSSI(-75.1);
        for (auto* b : {full, none, fromGood, fromPoor, fromNone}) lay->addWidget(b);
        QImage image = render(row, "SignalBars", appearance);
        EXPECT_EQ(full->level(), 4);
        EXPECT_EQ(none->level(), 0);
        EXPECT_EQ(fromGood->level(), 3);
        EXPECT_EQ(fromGood->tint(), q(Quality::good));
        EXPECT_EQ(fromPoor->level(), 1);
        EXPECT_EQ(fromNone->level(), 0);
        EXPECT_EQ(fromGood->accessibleName(), "Sinal 3 de 4");
        auto barPixel = [&](SignalBars* b, int i) {
            QPoint origin = b->mapTo(&row, QPoint(0, 0));
            return image.pixelColor(origin + QPoint(i * 6 + 2, 13));
        };
        EXPECT_LT(colorDistance(barPixel(fromGood, 2), q(Quality::good)), 12);
        EXPECT_GT(colorDistance(barPixel(fromGood, 3), q(Quality::good)), 60);
        EXPECT_GT(colorDistance(barPixel(none, 0), q(Quality::excellent)), 60);
        EXPECT_LT(colorDistance(barPixel(full, 3), q(Quality::excellent)), 12);
    }
}

TEST(Sparkline, GapsAreRedRules) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QColor tint = metric(DS::Metric::download);
        Sparkline line({4, 6, std::nullopt, 5, 9, 7, 8}, tint, false);
        QImage image = render(line, "Sparkline", appearance, QSize(180, 48));
        auto s = line.scale();
        EXPECT_DOUBLE_EQ(s.yMin, 4);
        int gapX = static_cast<int>(line.pointFor(2, 0).x());
        QColor red = over(Theme::withOpacity(metric(DS::Metric::loss), 0.7),
                          Theme::windowBackground(Theme::palette(appearance)));
        EXPECT_TRUE(containsColor(image, QRect(gapX - 1, 2, 3, 1), red, 30));
        QPointF top = line.pointFor(4, 9);
        EXPECT_TRUE(containsColor(image, QRect(top.toPoint() - QPoint(1, 0), QSize(3, 3)), tint, 40));

        Sparkline empty({}, tint, true);
        render(empty, "Sparkline-empty", appearance, QSize(180, 48));
        EXPECT_DOUBLE_EQ(empty.scale().yMax, 1.1501);
    }
}

TEST(KeyValueRow, CopyButtonOnlyForRealValuesAndOnlyOnHover) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget page;
        auto* stack = new QVBoxLayout(&page);
        auto* ip = new KeyValueRow("Endereço", "192.168.1.50", true, true);
        auto* dash = new KeyValueRow("Gateway", "—", true, true);
        auto* plain = new KeyValueRow("Nome", "<b>probe</b> & cia", false, false);
        for (auto* r : {ip, dash, plain}) stack->addWidget(r);
        render(page, "KeyValueRows", appearance, QSize(360, 100));
        ASSERT_NE(ip->copyButton(), nullptr);
        EXPECT_EQ(dash->copyButton(), nullptr);
        EXPECT_EQ(plain->copyButton(), nullptr);
        EXPECT_FALSE(ip->copyButton()->isRevealed());
        EXPECT_GE(ip->keyLabel()->width(), 110);
        // Outside text is shown as it stands.
        EXPECT_EQ(plain->valueLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(plain->valueLabel()->text(), "<b>probe</b> & cia");

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(ip, &enter);
        EXPECT_TRUE(ip->hovering());
        EXPECT_TRUE(ip->copyButton()->isRevealed());
        render(page, "KeyValueRows-hover", appearance, QSize(360, 100));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(ip, &leave);
        EXPECT_FALSE(ip->copyButton()->isRevealed());
    }
}

TEST(CopyButton, CopiesPlainTextAndResets) {
    CopyButton button("10.0.0.21");
    EXPECT_EQ(button.toolTip(), "Copiar");
    EXPECT_EQ(button.accessibleName(), "Copiar 10.0.0.21");
    QGuiApplication::clipboard()->setText("antes");
    // From the click: the reset's timer starts there, and the render below takes its share.
    QElapsedTimer clock;
    clock.start();
    button.click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.0.0.21");
    EXPECT_TRUE(button.copied());
    render(button, "CopyButton-copied", Appearance::light, QSize(18, 18));
    while (button.copied() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(button.copied());
    EXPECT_GE(clock.elapsed(), CopyButton::resetMs - 100);
}

TEST(InlineNotice, ButtonNeedsTitleAndAction) {
    int pressed = 0;
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget page;
        auto* stack = new QVBoxLayout(&page);
        stack->setSpacing(12);
        auto* info = new InlineNotice(NoticeKind::info, "Informação", QString("Uma mensagem de apoio."));
        auto* warning = new InlineNotice(NoticeKind::warning, "Só o título");
        auto* error = new InlineNotice(NoticeKind::error, "Erro com ação",
                                       QString("Uma mensagem longa que precisa quebrar em várias linhas sem ser "
                                               "cortada, porque o aviso cresce na vertical até caber inteira."),
                                       QString("Abrir"), [&] { ++pressed; });
        auto* titleNoAction = new InlineNotice(NoticeKind::success, "Sem ação", std::nullopt, QString("Abrir"));
        auto* actionNoTitle =
            new InlineNotice(NoticeKind::success, "Sem título de ação", std::nullopt, std::nullopt, [] {});
        for (auto* n : {info, warning, error, titleNoAction, actionNoTitle}) stack->addWidget(n);
        QImage image = render(page, "InlineNotices", appearance, QSize(460, 360));
        EXPECT_EQ(warning->messageLabel(), nullptr);
        EXPECT_EQ(titleNoAction->actionButton(), nullptr);
        EXPECT_EQ(actionNoTitle->actionButton(), nullptr);
        ASSERT_NE(error->actionButton(), nullptr);
        error->actionButton()->click();
        EXPECT_FALSE(error->messageLabel()->isTruncated(error->messageLabel()->width()));
        EXPECT_GT(error->messageLabel()->lineCount(error->messageLabel()->width()), 1);
        QRect e(error->mapTo(&page, QPoint(0, 0)), error->size());
        EXPECT_TRUE(containsColor(image, e, q(Quality::critical), 20));
        EXPECT_EQ(InlineNotice::color(NoticeKind::info, Theme::palette(appearance)),
                  Theme::systemBlue(Theme::palette(appearance)));
    }
    EXPECT_EQ(pressed, 2);
}

TEST(PhaseSteps, ChipsFollowProgress) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        std::vector<PhaseSteps::Step> steps{
            {"connecting", "Probe", "bolt.horizontal.circle", Theme::mark(FeatureCatalog::tint(Feature::lan))},
            {"latency", "Eco", "timer", metric(DS::Metric::latency)},
            {"download", "Download", "arrow.down.circle.fill", metric(DS::Metric::download)},
            {"upload", "Upload", "arrow.up.circle.fill", metric(DS::Metric::upload)},
        };
        PhaseSteps idle(steps, std::nullopt, {});
        render(idle, "PhaseSteps-idle", appearance);
        EXPECT_EQ(idle.chevronCount(), 3u);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(idle.state(i).current || idle.state(i).done);

        PhaseSteps running(steps, std::string("download"), {"connecting", "latency"});
        QImage image = render(running, "PhaseSteps-running", appearance);
        EXPECT_TRUE(running.state(0).done);
        EXPECT_TRUE(running.state(2).current);
        QWidget* chip = running.chip(2);
        QRect r(chip->pos(), chip->size());
        QColor fill = over(Theme::withOpacity(metric(DS::Metric::download), 0.13),
                           Theme::windowBackground(Theme::palette(appearance)));
        EXPECT_LT(colorDistance(image.pixelColor(r.left() + r.width() / 2, r.top() + 2), fill), 8);
        QWidget* other = running.chip(3);
        QColor bg = Theme::windowBackground(Theme::palette(appearance));
        EXPECT_LT(colorDistance(image.pixelColor(other->x() + other->width() / 2, other->y() + 1), bg), 3);
    }
}

TEST(TextLabel, OutsideTextIsNeverMarkup) {
    TextLabel label("<i>eth0</i> &amp; <b>x</b>");
    label.setLabelFont(Typography::font(TextStyle::body));
    QImage image = render(label, "TextLabel-markup", Appearance::light);
    // The width is that of the literal text, tags included.
    EXPECT_GE(label.width(), QFontMetrics(label.labelFont()).horizontalAdvance("<i>eth0</i> &amp; <b>x</b>") - 1);
    EXPECT_EQ(label.text(), "<i>eth0</i> &amp; <b>x</b>");
}
