#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapDetails.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapDiagram.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapFindings.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapSection.hpp"
#include "SpeedTest/Map/PathMapViews/PathNodeView.hpp"
#include "SpeedTest/Map/PathMapViews/PathSegmentView.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/FormattedUnits.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/SecondaryTone.hpp"

namespace kestrava::testing {
namespace {

const std::filesystem::path golden =
    std::filesystem::path(KESTRAVA_SOURCE_DIR) / "Tests/SpeedTest/Map/PathMapBuilder/Golden";

PathMap load(const std::string& name) {
    std::ifstream in(golden / (name + ".json"));
    return nlohmann::json::parse(in).get<PathMap>();
}

std::vector<std::string> goldenNames() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(golden))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

PathMap::Node node(PathMap::NodeKind kind, std::string title, bool inferred = false) {
    PathMap::Node n;
    n.kind = kind;
    n.title = std::move(title);
    n.inferred = inferred;
    return n;
}

PathMap::Segment segment(PathMap::Medium medium, bool inferred = false, std::optional<Quality> quality = {}) {
    PathMap::Segment s;
    s.medium = medium;
    s.title = "Trecho";
    s.inferred = inferred;
    s.quality = quality;
    return s;
}

// Runs of pixels unlike the background along one row, as [start, end).
std::vector<std::pair<int, int>> runs(const QImage& image, int y, int from, int to, const QColor& background) {
    std::vector<std::pair<int, int>> out;
    int start = -1;
    for (int x = from; x < to; ++x) {
        const bool ink = test::colorDistance(image.pixelColor(x, y), background) > 25;
        if (ink && start < 0) start = x;
        if (!ink && start >= 0) {
            out.emplace_back(start, x);
            start = -1;
        }
    }
    if (start >= 0) out.emplace_back(start, to);
    return out;
}

TEST(PathMapViews, EveryGoldenMapRendersAsCardAndInsetWithDetailsOpenOrClosed) {
    for (const auto& name : goldenNames()) {
        SCOPED_TRACE(name);
        const PathMap map = load(name);
        for (const bool card : {false, true}) {
            auto* section = new PathMapSection(map, !card, card);
            test::ViewHost host(section);
            host.shootBoth("PathMapViews", QString::fromStdString(name) + (card ? "-card" : "-inset"));
            EXPECT_EQ(section->diagram()->nodeViews().size(), map.nodes.size());
            EXPECT_EQ(section->diagram()->segmentViews().size(), std::min(map.segments.size(), map.nodes.size()));
            EXPECT_EQ(section->details()->isVisibleTo(section), !card);
            EXPECT_EQ(section->findings()->texts().size(), map.findings.size());
            EXPECT_EQ(section->strip()->accessibleName().toStdString(), "Caminho: " + map.summaryLine());
            // Nothing overlaps in the strip: each view starts where the one before ended.
            int x = 0;
            for (QObject* child : section->diagram()->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (!w) continue;
                EXPECT_EQ(w->x(), x);
                x = w->geometry().right() + 1;
            }
        }
    }
}

// Built before it reaches a window, a routed stretch's headline takes the
// window's colours, and follows them when the appearance switches.
TEST(PathMapViews, ASegmentHeadlineFollowsTheWindowItIsIn) {
    PathMap::Segment routed;
    routed.medium = PathMap::Medium::routed;
    routed.title = "Rede roteada";
    routed.headline = "12 ms";
    for (const Appearance first : {Appearance::dark, Appearance::light}) {
        const Appearance second = first == Appearance::dark ? Appearance::light : Appearance::dark;
        QWidget window;
        window.setPalette(Theme::palette(first));
        auto* view = new PathSegmentView(routed);
        view->setParent(&window);
        ASSERT_TRUE(view->headlineLabel());
        EXPECT_EQ(view->headlineLabel()->effectiveColor(), Theme::secondary(Theme::palette(first)));
        window.setPalette(Theme::palette(second));
        EXPECT_EQ(view->headlineLabel()->effectiveColor(), Theme::secondary(Theme::palette(second)));
    }
}

// A stretch's figure reads on the map in both appearances, in the hue of its
// grade, its medium or the secondary tone (2.2:1 green, 3.2:1 teal before).
TEST(PathMapViews, ASegmentHeadlineReadsInBothAppearances) {
    std::vector<PathMap::Segment> segments;
    for (auto medium : {PathMap::Medium::cable, PathMap::Medium::wifi, PathMap::Medium::routed}) {
        PathMap::Segment s;
        s.medium = medium;
        s.title = "Trecho";
        s.headline = "941 Mbps";
        segments.push_back(s);
    }
    for (Quality q : Quality::allCases()) {
        PathMap::Segment s;
        s.title = "Trecho";
        s.headline = "0,50 ms";
        s.quality = q;
        segments.push_back(s);
    }
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        std::vector<PathSegmentView*> views;
        for (const auto& s : segments) {
            views.push_back(new PathSegmentView(s));
            column->addWidget(views.back());
        }
        window.resize(240, window.sizeHint().height());
        window.show();
        QCoreApplication::processEvents();
        const QImage image = test::renderSharp(window);
        for (PathSegmentView* view : views) {
            ASSERT_TRUE(view->headlineLabel());
            const test::TextInk ink = test::textInk(image, test::sharpRect(view->headlineLabel(), &window));
            EXPECT_GE(ink.contrast, 4.5) << view->headlineLabel()->effectiveColor().name().toStdString() << ", "
                                         << (appearance == Appearance::dark ? "dark" : "light") << ": "
                                         << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
        }
    }
}

// The details' labels ("Interface", "Endereço", "Link", "Placa do Probe") and
// their italic notes are secondary text: 4.5:1 on the card and on the inset
// of the page, light, dark from the start and switched to dark.
TEST(PathMapViews, TheDetailsLabelsAndNotesReadInEveryAppearance) {
    const QStringList labels = {"Interface", "Endereço", "Link", "Placa do Probe"};
    const QStringList notes = {QString::fromUtf8(PathMapDetails::inferredNote),
                               QString::fromUtf8("Estimativa experimental, pelo tempo de pacotes pequenos e grandes.")};
    const PathMap map = load("cable-two-switches");
    for (const bool card : {true, false})
        for (const test::AppearanceCase& c : test::appearanceCases) {
            const std::string where = std::string(card ? "card" : "inset") + ", " + c.name;
            SCOPED_TRACE(where);
            QWidget window;
            Theme::apply(window, c.first);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(16, 16, 16, 16);
            auto* section = new PathMapSection(map, true, card);
            column->addWidget(section);
            window.resize(720, window.heightForWidth(720) > 0 ? window.heightForWidth(720) : 900);
            window.show();
            QCoreApplication::processEvents();
            Theme::apply(window, c.shown);
            QCoreApplication::processEvents();
            const QImage picture = test::renderSharp(window);
            test::saveScreenshot(picture, "PathMapViews",
                                 QStringLiteral("details-secondary-%1%2")
                                     .arg(card ? "card" : "inset", c.first != c.shown ? "-switched" : ""),
                                 c.shown);
            std::vector<test::ToneRow> rows;
            for (QLabel* label : section->details()->findChildren<QLabel*>())
                if (labels.contains(label->text()) || notes.contains(label->text()))
                    rows.push_back({label->text().toStdString(), label});
            EXPECT_GE(rows.size(), static_cast<std::size_t>(labels.size() + notes.size()));
            test::expectSecondaryTone(picture, window, rows);
        }
}

// A squeezed title breaks between words, never between a figure and its unit.
TEST(PathMapViews, ASegmentTitleKeepsItsFigureWithItsUnit) {
    EXPECT_EQ(PathSegmentView::shown("Cabo · 2,5 Gbps"), QString::fromUtf8("Cabo · 2,5\u00A0Gbps"));
    EXPECT_EQ(PathSegmentView::shown("Rede roteada"), "Rede roteada");
    // Every unit the formatter writes stays with its figure, as it writes it.
    for (const std::string& figure : testing::figuresOfEveryUnit()) {
        const QString shown = PathSegmentView::shown("até " + figure + " aqui");
        EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("\\d [^\\d]"))))
            << figure << " can part from its unit: " << shown.toStdString();
    }
    // A word that only begins like a unit is no unit.
    EXPECT_EQ(PathSegmentView::shown("3 saltos"), "3 saltos");
    PathMap::Segment cable;
    cable.title = "Cabo · 1 Gbps";
    cable.headline = "0,14 ms";
    PathSegmentView view(cable);
    const int room = PathMapDiagram::compactSegmentWidth - 2 * PathSegmentView::padding;
    EXPECT_EQ(view.titleLabel()->lineCount(room), 2);
    EXPECT_FALSE(view.titleLabel()->isTruncated(room));
    EXPECT_EQ(view.headlineLabel()->text(), QString::fromUtf8("0,14\u00A0ms"));
    // A Wi-Fi rate in the narrowest segment shrinks rather than reading "867 Mb…".
    PathMap::Segment air;
    air.medium = PathMap::Medium::wifi;
    air.title = "Wi-Fi 5 · 5 GHz";
    air.headline = "867 Mbps";
    PathSegmentView narrow(air);
    EXPECT_FALSE(narrow.headlineLabel()->isTruncated(room));
}

// "Cabo · 1 Gbps" is not followed by "1 Gbps"; a figure the title lacks stays.
TEST(PathMapViews, ASegmentShowsItsFigureOnce) {
    PathMap::Segment cable;
    cable.medium = PathMap::Medium::cable;
    cable.title = "Cabo · 1 Gbps";
    cable.headline = "1 Gbps";
    EXPECT_FALSE(PathSegmentView(cable).headlineLabel());
    cable.headline = "0,50 ms";
    ASSERT_TRUE(PathSegmentView(cable).headlineLabel());
    cable.title = "Rede com fio";
    cable.headline = "1 Gbps";
    EXPECT_TRUE(PathSegmentView(cable).headlineLabel());
}

// The lines a title breaks into at a width, as a wrapping label lays it out.
QStringList linesOf(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

// However narrow the node, "(Wi-Fi)" never parts at its hyphen.
TEST(PathMapViews, ANodeTitleKeepsWiFiWhole) {
    PathNodeView view(node(PathMap::NodeKind::probe, "Aparelho do Probe (Wi-Fi)"));
    const TextLabel* title = view.titleLabel();
    ASSERT_TRUE(title);
    int broken = 0;
    for (int width = PathMapDiagram::compactNodeWidth; width <= PathMapDiagram::defaultNodeWidth; ++width)
        for (const QString& line : linesOf(title->text(), title->labelFont(), width))
            if (line.endsWith("Wi-") || line.endsWith(QString::fromUtf8("Wi\u2011")) || line.endsWith("(Wi")) ++broken;
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(PathSegmentView::shown("Wi-Fi 5 · 5 GHz"), QString::fromUtf8("Wi\u2011Fi 5 · 5\u00A0GHz"));
}

TEST(PathMapViews, TheReportDiagramHasOneBadgePerNodeAtItsPlace) {
    for (const auto& name : {"cable-two-switches", "routed-with-hops", "wifi-router-box", "from-origin"}) {
        SCOPED_TRACE(name);
        const PathMap map = load(name);
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QPalette palette = Theme::palette(appearance);
            const QImage image = PathMapDiagram::image(map, 112, palette).convertToFormat(QImage::Format_ARGB32);
            test::saveScreenshot(image, "PathMapViews", QString("diagram-112-") + name, appearance);
            const int count = static_cast<int>(map.nodes.size());
            const int segments = static_cast<int>(std::min(map.segments.size(), map.nodes.size()));
            ASSERT_EQ(image.width(), count * 112 + segments * 84);
            // Row 6 crosses each badge's top and no line.
            // A dashed border breaks a badge's run: the pieces of one badge join.
            std::vector<std::pair<int, int>> badges;
            for (const auto& r : runs(image, 6, 0, image.width(), Theme::windowBackground(palette))) {
                if (!badges.empty() && r.first - badges.back().second < 40)
                    badges.back().second = r.second;
                else
                    badges.push_back(r);
            }
            ASSERT_EQ(static_cast<int>(badges.size()), count);
            for (int i = 0; i < count; ++i) {
                const double centre = (badges[i].first + badges[i].second) / 2.0;
                EXPECT_NEAR(centre, i * (112 + 84) + 56, 1.5) << i;
            }
        }
    }
}

TEST(PathMapViews, InferredCableIsDashedMeasuredCableSolidAndWiFiAlwaysDashed) {
    PathMap map;
    map.nodes = {node(PathMap::NodeKind::mac, "Este computador"), node(PathMap::NodeKind::switches, "Switch", true),
                 node(PathMap::NodeKind::router, "Roteador"), node(PathMap::NodeKind::probe, "PC do Probe")};
    map.segments = {segment(PathMap::Medium::cable), segment(PathMap::Medium::cable, true),
                    segment(PathMap::Medium::wifi, false, Quality::good)};
    const QPalette palette = Theme::palette(Appearance::light);
    const QImage image = PathMapDiagram::image(map, 112, palette).convertToFormat(QImage::Format_ARGB32);
    test::saveScreenshot(image, "PathMapViews", "diagram-line-patterns", Appearance::light);
    const QColor background = Theme::windowBackground(palette);
    const int step = 112 + 84, y = PathSegmentView::bandHeight / 2;
    auto lineRuns = [&](int i) {  // the left half of segment i, clear of its symbol
        const int start = i * step + 112 + PathSegmentView::padding + 2;
        return runs(image, y, start, start + 84 / 2 - 14 - PathSegmentView::padding, background);
    };
    EXPECT_EQ(lineRuns(0).size(), 1U);
    EXPECT_GE(lineRuns(1).size(), 2U);
    EXPECT_GE(lineRuns(2).size(), 2U);
    // The Wi-Fi segment takes its quality's colour for the symbol.
    const QColor quality = Theme::mark(QualityStyle::color(Quality::good));
    EXPECT_TRUE(test::containsColor(image, QRect(2 * step + 112 + 30, 10, 24, 24), quality, 30));
    const QColor wifiTint = Theme::mark(FeatureCatalog::tint(Feature::wifi));
    EXPECT_FALSE(test::containsColor(image, QRect(2 * step + 112 + 30, 10, 24, 24), wifiTint, 10));
    EXPECT_EQ(PathMapDiagram::accessibleText(map).toStdString(),
              "Caminho: Este computador \xE2\x86\x92 Switch \xE2\x86\x92 Roteador \xE2\x86\x92 PC do Probe");
}

TEST(PathMapViews, CountsOfNodesAndSegmentsNeedNotMatch) {
    PathMap one;
    one.nodes = {node(PathMap::NodeKind::probe, "PC do Probe")};
    PathMapDiagram single(one, 118);
    EXPECT_EQ(single.nodeViews().size(), 1U);
    EXPECT_TRUE(single.segmentViews().empty());
    PathMap extra = one;
    extra.segments = {segment(PathMap::Medium::cable), segment(PathMap::Medium::cable)};
    PathMapDiagram trailing(extra, 118);
    EXPECT_EQ(trailing.segmentViews().size(), 1U);  // ends with a segment, the second is not drawn
}

TEST(PathMapViews, TheStripNamesThePathAndShowsNamesAsPlainText) {
    PathMap map;
    map.nodes = {node(PathMap::NodeKind::mac, "Este computador"), node(PathMap::NodeKind::router, "Roteador"),
                 node(PathMap::NodeKind::probe, "PC do Probe")};
    map.nodes[2].name = "<b>x</b>";
    map.nodes[1].inferred = true;
    map.segments = {segment(PathMap::Medium::wifi), segment(PathMap::Medium::cable)};
    auto* section = new PathMapSection(map, true, false);
    test::ViewHost host(section);
    host.shootBoth("PathMapViews", "plain-name");
    EXPECT_EQ(section->strip()->accessibleName().toStdString(),
              "Caminho: Este computador \xE2\x86\x92 Roteador \xE2\x86\x92 PC do Probe");
    EXPECT_EQ(section->diagram()->nodeViews()[2]->nameLabel()->text(), "<b>x</b>");
    const QStringList texts = section->details()->texts();
    EXPECT_TRUE(texts.contains("PC do Probe · <b>x</b>"));
    EXPECT_TRUE(texts.contains(PathMapDetails::inferredNote));
    for (QLabel* label : section->details()->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

TEST(PathMapViews, TheDetailsFoldFromTheKeyboard) {
    const PathMap map = load("wifi-router-box");
    auto* section = new PathMapSection(map, false, true);
    test::ViewHost host(section);
    host.layOut();
    EXPECT_FALSE(section->details()->isVisible());
    section->disclosure()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(section->disclosure(), &press);
    QApplication::sendEvent(section->disclosure(), &release);
    EXPECT_TRUE(section->showsDetails());
    EXPECT_TRUE(section->details()->isVisible());
}

TEST(PathMapViews, AWidePathScrollsSidewaysAndLongNamesAreCutWithATooltip) {
    PathMap map;
    for (int i = 0; i < 10; ++i) {
        map.nodes.push_back(
            node(i == 0 ? PathMap::NodeKind::mac : PathMap::NodeKind::hop, "Roteador " + std::to_string(i)));
        if (i < 9) map.segments.push_back(segment(PathMap::Medium::routed));
    }
    map.nodes[9].name = "Um nome de computador muito comprido que não cabe em duas linhas do nó";
    auto* section = new PathMapSection(map, false, false);
    test::ViewHost host(section, 600);
    host.shootBoth("PathMapViews", "ten-nodes-600");
    EXPECT_LE(section->width(), 600);
    EXPECT_GT(section->strip()->horizontalScrollBar()->maximum(), 0);
    // Squeezed as far as it goes before it scrolls.
    EXPECT_EQ(section->diagram()->width(), section->diagram()->compactWidth());
    EXPECT_EQ(section->diagram()->compactWidth(),
              10 * PathMapDiagram::compactNodeWidth + 9 * PathMapDiagram::compactSegmentWidth);
    auto* last = section->diagram()->nodeViews()[9];
    EXPECT_EQ(last->nameLabel()->lineCount(last->width()), 2);
    EXPECT_TRUE(last->toolTip().contains("muito comprido"));
}

// The rows of ink unlike `background` inside `rect`, as [first, last]; empty when none.
std::optional<std::pair<int, int>> inkRows(const QImage& image, const QRect& rect, const QColor& background) {
    std::optional<std::pair<int, int>> out;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test::colorDistance(image.pixelColor(x, y), background) > 60) {
                out = out ? std::pair(out->first, y) : std::pair(y, y);
                break;
            }
    return out;
}

// A finding's symbol stands beside the first line of its text, centred on
// its capitals, whether the map has one finding or several, and also when
// the section is given more height than it needs (the lone finding's row
// took all of it, its text sank to the middle and left the symbol above).
TEST(PathMapViews, EachFindingsSymbolStandsBesideItsFirstLine) {
    for (const char* name : {"cable-same-network", "from-origin", "slow-probe-link"}) {
        const PathMap map = load(name);
        ASSERT_FALSE(map.findings.empty()) << name;
        for (const int width : {480, 720, 1100, 1400})
            for (const int extra : {0, 80})
                for (const auto appearance : {Appearance::light, Appearance::dark}) {
                    const std::string what = std::string(name) + " (" + std::to_string(map.findings.size()) + "), " +
                                             std::to_string(width) + " px, +" + std::to_string(extra) +
                                             (appearance == Appearance::dark ? ", dark" : ", light");
                    QWidget window;
                    Theme::apply(window, appearance);
                    auto* column = new QVBoxLayout(&window);
                    column->setContentsMargins(16, 16, 16, 16);
                    auto* section = new PathMapSection(map, false, true);
                    column->addWidget(section);
                    window.resize(width, 100);
                    window.show();
                    column->activate();
                    window.resize(width, column->heightForWidth(width) + extra);
                    QCoreApplication::processEvents();
                    if (extra > 0 && width == 720)
                        test::saveScreenshot(window.grab().toImage(), "PathMapViews",
                                             QStringLiteral("findings-taller-%1").arg(name), appearance);
                    const QImage image = test::renderSharp(window);
                    const auto symbols = section->findings()->findChildren<SymbolView*>();
                    const auto& texts = section->findings()->texts();
                    ASSERT_EQ(symbols.size(), static_cast<qsizetype>(texts.size())) << what;
                    for (std::size_t i = 0; i < texts.size(); ++i) {
                        const QRect textRect = test::sharpRect(texts[i], &window);
                        const QColor background = test::textInk(image, textRect).background;
                        const auto text = inkRows(image, textRect, background);
                        const auto symbol =
                            inkRows(image, test::sharpRect(symbols[static_cast<qsizetype>(i)], &window), background);
                        ASSERT_TRUE(text && symbol) << what << ", finding " << i;
                        // The first line's capitals, from the top of its ink (the picture is drawn at twice the size).
                        const double cap = 2.0 * QFontMetricsF(texts[i]->font()).capHeight();
                        const double capMiddle = text->first + cap / 2;
                        const double symbolMiddle = (symbol->first + symbol->second) / 2.0;
                        EXPECT_LE(std::abs(symbolMiddle - capMiddle), cap * 0.35)
                            << what << ", finding " << i << ": the symbol's middle at " << symbolMiddle
                            << ", the first line's capitals' at " << capMiddle;
                    }
                }
    }
}

}  // namespace
}  // namespace kestrava::testing

#include "Support/Qt/ScreenSweep.hpp"

namespace kestrava::testing {
namespace {

// Every golden map as the path-map screen shows it (details open, on a card),
// at the four widths in both appearances; from 720 px on the strip squeezes
// rather than hiding the probe behind a scroll bar.
TEST(PathMapViewsSweep, EveryMapFitsItsWindowAndTheStripSqueezesBeforeItScrolls) {
    for (const auto& name : goldenNames()) {
        SCOPED_TRACE(name);
        const PathMap map = load(name);
        test::SweepOptions options;
        options.prepare = [&](QWidget& screen) {
            auto* section = qobject_cast<PathMapSection*>(&screen);
            if (!section) section = screen.findChild<PathMapSection*>();
            ASSERT_TRUE(section);
            auto* strip = section->findChild<QScrollArea*>();
            ASSERT_TRUE(strip);
            if (screen.window()->width() >= 720)
                EXPECT_FALSE(strip->horizontalScrollBar()->isVisible())
                    << screen.window()->width() << " px: " << strip->widget()->width() << " px of strip in "
                    << strip->viewport()->width();
        };
        test::sweepScreen(
            "PathMapViews", QString::fromStdString("section-" + name),
            [&](QWidget* parent) {
                auto* section = new PathMapSection(map, true, true, parent);
                return section;
            },
            options);
    }
}

}  // namespace
}  // namespace kestrava::testing
