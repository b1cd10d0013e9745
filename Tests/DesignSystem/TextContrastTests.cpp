// Coloured text as a reader sees it: every grade, figure and section hue drawn
// as text by the design's widgets, on every surface text sits on, in both
// appearances; white text on filled buttons; the text of selected rows. Each
// is measured on the rendered pixels, ink against its background.
#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Card.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/SpeedGauge.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "RenderSupport.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kestrava;
using namespace kestrava::test;

namespace {

const char* name(Appearance a) { return a == Appearance::dark ? "dark" : "light"; }

void show(QWidget& window, int width) {
    window.resize(width, window.heightForWidth(width) > 0 ? window.heightForWidth(width) : window.sizeHint().height());
    window.show();
    QCoreApplication::processEvents();
}

// A chip or badge's ground: the hue's wash over the card, as the chips paint it.
class Wash : public QWidget {
public:
    Wash(RgbColor hue, double opacity) : hue_(hue), opacity_(opacity) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Theme::mark(hue_, opacity_));
    }

private:
    RgbColor hue_;
    double opacity_;
};

struct Hue {
    std::string what;
    RgbColor color;
    std::optional<Quality> grade;
};

std::vector<Hue> hues() {
    std::vector<Hue> out;
    for (Quality q : Quality::allCases()) out.push_back({std::string(q.label()), QualityStyle::color(q), q});
    const std::pair<const char*, RgbColor> metrics[] = {
        {"download", DS::Metric::download}, {"upload", DS::Metric::upload}, {"latency", DS::Metric::latency},
        {"jitter", DS::Metric::jitter},     {"loss", DS::Metric::loss},     {"signal", DS::Metric::signal}};
    for (const auto& [what, color] : metrics) out.push_back({what, color, std::nullopt});
    for (Feature f : FeatureCatalog::allCases)
        out.push_back({std::string(FeatureCatalog::rawValue(f)), FeatureCatalog::tint(f), std::nullopt});
    return out;
}

}  // namespace

// One table: each hue as text on the card, an inset on the card and on the
// page, the page (which is also the pop-ups' fill), the hue's own wash
// (chips) and, for grades, in the grade badge; then in the gauge's title.
// Each reaches 4.5:1 as drawn.
TEST(TextContrast, EveryHueReadsAsTextOnEverySurfaceInBothAppearances) {
    const double wash = 0.14;
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        for (const Hue& hue : hues()) {
            QWidget window;
            Theme::apply(window, appearance);
            auto* column = new QVBoxLayout(&window);
            const QFont font = Typography::font(TextStyle::callout, QFont::DemiBold);
            auto text = [&](QWidget* parent, double onWash = 0) {
                auto* label = new TextLabel(QStringLiteral("941 Mbps Excelente"), parent);
                label->setLabelFont(font);
                if (hue.grade && onWash == 0)
                    label->setQuality(hue.grade);
                else
                    label->setTint(hue.color, onWash);
                return label;
            };
            auto* onPage = text(&window);
            column->addWidget(onPage);
            auto* pageInset = new SurfaceBox(SurfaceBox::Kind::inset, DS::Radius::inner);
            auto* pageInsetRow = new QHBoxLayout(pageInset);
            pageInsetRow->setContentsMargins(8, 8, 8, 8);
            auto* onPageInset = text(pageInset);
            pageInsetRow->addWidget(onPageInset);
            column->addWidget(pageInset);
            auto* card = new Card(QStringLiteral("Cartão"));
            auto* onCard = text(card);
            card->addContent(onCard);
            auto* inset = new SurfaceBox(SurfaceBox::Kind::inset, DS::Radius::inner);
            auto* insetRow = new QHBoxLayout(inset);
            insetRow->setContentsMargins(8, 8, 8, 8);
            auto* onInset = text(inset);
            insetRow->addWidget(onInset);
            card->addContent(inset);
            auto* chip = new Wash(hue.color, wash);
            auto* chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(8, 4, 8, 4);
            auto* onWash = text(chip, wash);
            chipRow->addWidget(onWash);
            card->addContent(chip);
            QualityBadge* badge = nullptr;
            if (hue.grade) {
                badge = new QualityBadge(*hue.grade);
                card->addContent(badge);
            }
            column->addWidget(card);
            auto* gauge =
                new SpeedGauge(420, QStringLiteral("Download"), "arrow.down.circle.fill", Theme::mark(hue.color));
            gauge->setFixedSize(260, 200);
            auto* gaugeCard = new Card;
            gaugeCard->addContent(gauge);
            column->addWidget(gaugeCard);
            show(window, 360);
            const QImage image = renderSharp(window);
            struct Place {
                const char* where;
                QRect rect;
            };
            std::vector<Place> places{{"page", sharpRect(onPage, &window)},
                                      {"inset on the page", sharpRect(onPageInset, &window)},
                                      {"card", sharpRect(onCard, &window)},
                                      {"inset", sharpRect(onInset, &window)},
                                      {"wash", sharpRect(onWash, &window)}};
            if (badge) places.push_back({"badge", sharpRect(badge, &window).adjusted(4, 2, -4, -2)});
            const QRectF title = gauge->textBoxes().title;
            places.push_back({"gauge title",
                              QRect((gauge->mapTo(&window, title.topLeft().toPoint()) * 2), (title.size() * 2).toSize())
                                  .adjusted(-2, -2, 2, 2)});
            for (const Place& place : places) {
                const TextInk ink = textInk(image, place.rect);
                EXPECT_GE(ink.contrast, 4.5)
                    << hue.what << " on the " << place.where << ", " << name(appearance) << ": "
                    << ink.ink.name().toStdString() << " on " << ink.background.name().toStdString();
            }
            if (hue.what == "Regular")
                saveScreenshot(image, QStringLiteral("DesignSystem"), QStringLiteral("TextContrast-Regular"),
                               appearance);
        }
    }
}

// The measure sees a hue drawn raw: the grade yellow as a fixed colour on a
// light card does not reach even 2:1, so a table row that passes reads.
TEST(TextContrast, TheMeasureCatchesARawHueAsText) {
    QWidget window;
    Theme::apply(window, Appearance::light);
    auto* column = new QVBoxLayout(&window);
    auto* card = new Card;
    auto* raw = new TextLabel(QStringLiteral("Regular"));
    raw->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    raw->setColor(Theme::mark(QualityStyle::color(Quality::fair)));
    card->addContent(raw);
    column->addWidget(card);
    show(window, 300);
    EXPECT_LT(textInk(renderSharp(window), sharpRect(raw, &window)).contrast, 2.0);
}

// White text on the filled buttons of every tint, the accent and the stop red.
TEST(TextContrast, WhiteTextReadsOnEveryFilledButton) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        std::vector<std::pair<std::string, QColor>> fills{
            {"accent", QColor()}, {"stop", Theme::mark(QualityStyle::color(Quality::critical))}};
        for (Feature f : FeatureCatalog::allCases)
            fills.push_back({std::string(FeatureCatalog::rawValue(f)), Theme::mark(FeatureCatalog::tint(f))});
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        std::vector<QPushButton*> buttons;
        for (const auto& [what, fill] : fills) {
            auto* button = new QPushButton(QStringLiteral("Iniciar teste"));
            button->setFont(Typography::font(TextStyle::headline));
            if (fill.isValid())
                ButtonStyle::applyTinted(*button, fill);
            else
                ButtonStyle::apply(*button, ButtonStyle::Kind::prominent);
            column->addWidget(button, 0, Qt::AlignLeft);
            buttons.push_back(button);
        }
        show(window, 300);
        const QImage image = renderSharp(window);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const TextInk ink = textInk(image, sharpRect(buttons[i], &window).adjusted(6, 6, -6, -6));
            EXPECT_GE(ink.contrast, 4.5) << fills[i].first << ", " << name(appearance) << ": "
                                         << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
            EXPECT_GT(ink.ink.lightnessF(), 0.9) << fills[i].first << ": the text is white";
        }
    }
}

// A selected table row, its view focused or not, and a link: the palette's
// selection and link colours carry their text at 4.5:1 in both appearances.
TEST(TextContrast, SelectedRowsAndLinksRead) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        QStandardItemModel model(3, 2);
        for (int r = 0; r < 3; ++r) {
            model.setItem(r, 0, new QStandardItem(QStringLiteral("12/05 14:3%1").arg(r)));
            model.setItem(r, 1, new QStandardItem(QStringLiteral("941,2 Mbps")));
        }
        auto* table = new QTableView;
        table->setModel(&model);
        table->verticalHeader()->hide();
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->selectRow(1);
        column->addWidget(table);
        auto* other = new QPushButton(QStringLiteral("Outro"));
        column->addWidget(other);
        auto* link = new QPushButton(QStringLiteral("Outro alvo…"));
        ButtonStyle::apply(*link, ButtonStyle::Kind::link);
        column->addWidget(link, 0, Qt::AlignLeft);
        show(window, 360);
        QApplication::setActiveWindow(&window);
        for (bool focused : {true, false}) {
            if (focused)
                table->setFocus();
            else
                other->setFocus();
            QCoreApplication::processEvents();
            const QImage image = renderSharp(window);
            const QRect row = table->visualRect(model.index(1, 1));
            const QRect inWindow(table->viewport()->mapTo(&window, row.topLeft()) * 2, row.size() * 2);
            const TextInk ink = textInk(image, inWindow.adjusted(2, 2, -2, -2));
            EXPECT_GE(ink.contrast, 4.5) << "selected row, " << (focused ? "focused" : "not focused") << ", "
                                         << name(appearance) << ": " << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
            EXPECT_EQ(ink.background.rgb(), Theme::accent(table->palette()).rgb())
                << "the row is drawn on the selection fill";
            if (focused) {
                const TextInk linkInk = textInk(image, sharpRect(link, &window).adjusted(6, 6, -6, -6));
                EXPECT_GE(linkInk.contrast, 4.5) << "link, " << name(appearance);
            }
        }
    }
}
