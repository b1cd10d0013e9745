#include "DesignSystem/FeatureIcon.hpp"
#include "DesignSystem/Logic/SymbolCatalog.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "RenderSupport.hpp"

#include <QFontInfo>
#include <QGridLayout>
#include <QPainter>
#include <QRawFont>
#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;

TEST(Theme, ColoursFollowTheAppearance) {
    QPalette light = Theme::palette(Appearance::light), dark = Theme::palette(Appearance::dark);
    EXPECT_EQ(Theme::appearance(light), Appearance::light);
    EXPECT_EQ(Theme::appearance(dark), Appearance::dark);
    EXPECT_NE(DS::cardFill(light), DS::cardFill(dark));
    EXPECT_NE(DS::cardStroke(light), DS::cardStroke(dark));
    EXPECT_NE(DS::insetFill(light).rgb(), DS::insetFill(dark).rgb());
    EXPECT_NEAR(DS::insetFill(light).alphaF(), 0.045, 0.002);
    EXPECT_NEAR(DS::cardStroke(light).alphaF(), Theme::separator(light).alphaF() * 0.55, 0.005);
    EXPECT_EQ(DS::Metric::noise(light), Theme::secondary(light));
    EXPECT_NE(DS::Metric::noise(light), DS::Metric::noise(dark));
    QColor loss = Theme::mark(DS::Metric::loss);
    EXPECT_EQ(loss.green(), loss.blue());
    // Mixing with white by 25 % lightens without changing the hue much.
    QColor tint = Theme::mark(DS::Metric::download);
    QColor mixed = Theme::mix(tint, Qt::white, 0.25);
    EXPECT_GT(mixed.lightnessF(), tint.lightnessF());
    EXPECT_EQ(Theme::mix(tint, Qt::white, 0), tint.toRgb());
}

TEST(Typography, PackagedFontsAreLoaded) {
    ASSERT_TRUE(Typography::textFontLoaded()) << "fonts-inter missing";
    ASSERT_TRUE(Typography::symbolFontLoaded()) << "fonts-material-design-icons-iconfont missing";
    EXPECT_EQ(QFontInfo(Typography::font(TextStyle::body)).family(), Typography::textFamily());
    EXPECT_EQ(Typography::font(TextStyle::headline).weight(), QFont::Bold);
    EXPECT_EQ(Typography::font(TextStyle::callout).pixelSize(), 12);
}

TEST(SymbolIcon, EveryCatalogueGlyphIsInTheFont) {
    if (!Typography::symbolFontLoaded()) GTEST_SKIP();
    QRawFont raw = QRawFont::fromFont(Typography::symbol(24));
    ASSERT_TRUE(raw.isValid());
    for (const auto& e : SymbolCatalog::all())
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(e.codepoint))) << e.name << " " << e.materialName;
}

TEST(SymbolIcon, UnknownNameDrawsAVisiblePlaceholder) {
    auto ink = [](const QPixmap& pm) {
        QImage img = pm.toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 100;
        return n;
    };
    QPixmap known = SymbolIcon::pixmap("wifi", Qt::black, 24);
    QPixmap unknown = SymbolIcon::pixmap("no.such.symbol", Qt::black, 24);
    EXPECT_GT(ink(known), 20);
    EXPECT_GT(ink(unknown), 20);
    EXPECT_NE(known.toImage(), unknown.toImage());
    EXPECT_FALSE(SymbolIcon::isKnown("no.such.symbol"));
    EXPECT_TRUE(SymbolIcon::isKnown("wifi"));
    // The placeholder is a frame: ink along the dashed border, a question mark inside.
    QImage u = unknown.toImage();
    int borderInk = 0;
    for (int x = 3; x < 21; ++x) borderInk += qAlpha(u.pixel(x, 3)) > 60;
    EXPECT_GT(borderInk, 4);
}

TEST(SymbolIcon, SheetOfEverySymbol) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget sheet;
        auto* grid = new QGridLayout(&sheet);
        int i = 0;
        for (const auto& e : SymbolCatalog::all()) {
            auto* v = new SymbolView(std::string(e.name), 20, &sheet);
            v->setToolTip(QString::fromUtf8(e.name.data(), static_cast<int>(e.name.size())));
            grid->addWidget(v, i / 14, i % 14);
            ++i;
        }
        grid->addWidget(new SymbolView("not.in.the.catalogue", 20, &sheet), i / 14, i % 14);
        QImage image = render(sheet, "SymbolSheet", appearance);
        EXPECT_FALSE(image.isNull());
    }
}

TEST(FeatureIcon, DrawsTheTintedSquareWithAWhiteSymbol) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget row;
        auto* grid = new QGridLayout(&row);
        std::vector<FeatureIcon*> icons;
        int i = 0;
        for (auto f : FeatureCatalog::allCases) {
            icons.push_back(new FeatureIcon(f, 44, &row));
            grid->addWidget(icons.back(), 0, i++);
        }
        QImage image = render(row, "FeatureIcons", appearance);
        for (auto* icon : icons) {
            QRect square = icon->squareRect().toRect().translated(icon->pos());
            QColor tint = Theme::mark(FeatureCatalog::tint(icon->feature()));
            // Bottom-left inside the corner radius is the plain tint (the gradient ends there).
            QColor bottom = image.pixelColor(square.left() + 14, square.bottom() - 3);
            EXPECT_LT(colorDistance(bottom, tint), 40) << FeatureCatalog::rawValue(icon->feature());
            EXPECT_TRUE(containsColor(image, square.adjusted(10, 10, -10, -10), Qt::white, 30))
                << FeatureCatalog::rawValue(icon->feature());
        }
        EXPECT_EQ(icons.front()->metrics().cornerRadius, 0.28 * 44);
    }
}
