// The design's colours read: every text tone and the text variant of each
// grade against the card and inset fills, the focus ring against the page,
// the card and a filled control; pop-ups opened from a dark window are dark;
// the design's widgets follow a window that turns dark after they were built.
#include "DesignSystem/Card.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/KeyValueRow.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/MenuButton.hpp"
#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/PageHeader.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/PhaseSteps.hpp"
#include "DesignSystem/SectionTitle.hpp"
#include "DesignSystem/SegmentedControl.hpp"
#include "DesignSystem/SpeedGauge.hpp"
#include "DesignSystem/Theme.hpp"
#include "RenderSupport.hpp"
#include "Support/Qt/ScreenSweep.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <tuple>

using namespace kestrava;
using namespace kestrava::test;

namespace {

QColor opaqueOver(const QColor& fg, const QColor& bg) {
    const double a = fg.alphaF();
    QColor c;
    c.setRgbF(static_cast<float>(fg.redF() * a + bg.redF() * (1 - a)),
              static_cast<float>(fg.greenF() * a + bg.greenF() * (1 - a)),
              static_cast<float>(fg.blueF() * a + bg.blueF() * (1 - a)));
    return c;
}

const char* name(Appearance a) { return a == Appearance::dark ? "dark" : "light"; }

}  // namespace

TEST(Palette, TextTonesAndGradeTextsReadOnCards) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        const QPalette p = Theme::palette(appearance);
        const QColor card = DS::cardFill(p);
        const QColor inset = opaqueOver(DS::insetFill(p), card);
        struct Tone {
            const char* what;
            QColor color;
            double least;
        };
        std::vector<Tone> tones = {{"primary", Theme::primary(p), 4.5},
                                   {"secondary", Theme::secondary(p), 4.5},
                                   {"tertiary", Theme::tertiary(p), 3.0}};
        for (Quality q : {Quality::critical, Quality::poor, Quality::fair, Quality::good, Quality::excellent})
            tones.push_back({q.label().data(), Theme::qualityText(q, p), 4.5});
        for (const Tone& t : tones) {
            EXPECT_GE(Theme::contrast(t.color, card), t.least) << t.what << " on the card, " << name(appearance);
            EXPECT_GE(Theme::contrast(t.color, inset), t.least) << t.what << " on the inset, " << name(appearance);
        }
        // The text variant keeps the grade's hue: excellent stays green, critical red.
        const QColor excellent = Theme::qualityText(Quality::excellent, p);
        EXPECT_GT(excellent.green(), excellent.red()) << name(appearance);
        const QColor critical = Theme::qualityText(Quality::critical, p);
        EXPECT_GT(critical.red(), critical.green()) << name(appearance);
    }
}

// A filled button under white text: its fill, in the tint's own hue, reads
// at 4.5:1 with white in either appearance, also on hover and pressed.
TEST(Palette, FilledButtonsCarryWhiteTextAt4_5) {
    const auto background = [](const QString& sheet, const QString& selector) {
        const QRegularExpression rule(QRegularExpression::escape(selector) +
                                      R"( \{[^}]*background: rgba\((\d+),(\d+),(\d+),(\d+)\))");
        const auto m = rule.match(sheet);
        return m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QColor();
    };
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        std::vector<std::pair<std::string, QColor>> fills{{"accent", Theme::accent(Theme::palette(appearance))}};
        for (Feature f : FeatureCatalog::allCases)
            fills.push_back({std::string(FeatureCatalog::rawValue(f)), Theme::mark(FeatureCatalog::tint(f))});
        for (const auto& [what, tint] : fills) {
            QPalette p = Theme::palette(appearance);
            p.setColor(QPalette::Highlight, tint);
            const QString sheet = ButtonStyle::styleSheet(ButtonStyle::Kind::prominent, p);
            for (const QString state : {"QPushButton", "QPushButton:hover", "QPushButton:pressed"}) {
                const QColor fill = background(sheet, state);
                ASSERT_TRUE(fill.isValid()) << what << " " << state.toStdString();
                EXPECT_GE(Theme::contrast(Qt::white, fill), 4.5)
                    << what << " " << state.toStdString() << " " << fill.name().toStdString() << ", "
                    << name(appearance);
            }
            // Darkened, not turned into another colour.
            const QColor safe = Theme::fillUnderWhiteText(tint);
            if (tint.hsvSaturation() > 60) EXPECT_NEAR(safe.hsvHue(), tint.hsvHue(), 12) << what;
            if (Theme::contrast(Qt::white, tint) >= 4.6) EXPECT_EQ(safe, tint) << what;
        }
    }
}

TEST(Palette, FocusRingStandsOutFromPageCardAndFill) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        const QPalette p = Theme::palette(appearance);
        const QColor ring = Theme::focusRing(p);
        EXPECT_GE(Theme::contrast(ring, Theme::windowBackground(p)), 3.0) << name(appearance);
        EXPECT_GE(Theme::contrast(ring, DS::cardFill(p)), 3.0) << name(appearance);
        // Filled controls: the accent ("Iniciar teste") and the stop red.
        for (const QColor& fill : {Theme::accent(p), Theme::mark(QualityStyle::color(Quality::critical)),
                                   Theme::mark(RgbColor{0.12, 0.55, 0.95})}) {
            const QColor on = Theme::focusRingOn(fill, p);
            EXPECT_GE(Theme::contrast(on, fill), 3.0) << fill.name().toStdString() << ", " << name(appearance);
            EXPECT_GE(Theme::contrast(on, Theme::windowBackground(p)), 3.0)
                << fill.name().toStdString() << ", " << name(appearance);
        }
    }
}

// Menus, popovers and combo-box lists are windows of their own: opened from a
// dark window they are dark, from the first time they show, and they turn
// with the window when it changes afterwards.
TEST(PopupAppearance, PopupsTakeTheLookOfTheWindowTheyOpenFrom) {
    QWidget window;
    Theme::apply(window, Appearance::dark);
    auto* column = new QVBoxLayout(&window);
    auto* button = new MenuButton(&window);
    button->setText(QStringLiteral("De: este computador"));
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("Este computador"));
    menu->addAction(QStringLiteral("Outro Probe"));
    button->setMenu(menu);
    column->addWidget(button);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("Todas as interfaces"), QStringLiteral("Ethernet (eth0)")});
    column->addWidget(combo);
    auto* popover = new QFrame(button, Qt::Popup | Qt::FramelessWindowHint);
    popover->setAutoFillBackground(true);
    popover->resize(200, 120);
    window.resize(400, 200);
    window.show();
    QCoreApplication::processEvents();

    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QCoreApplication::processEvents();
    EXPECT_GT(darkShare(menu->grab().toImage()), 0.6) << "the menu stays light in a dark window";
    menu->hide();

    popover->show();
    QCoreApplication::processEvents();
    EXPECT_GT(darkShare(popover->grab().toImage()), 0.9) << "the popover stays light in a dark window";

    combo->showPopup();
    QCoreApplication::processEvents();
    QWidget* list = combo->view()->window();
    ASSERT_NE(list, &window);
    EXPECT_GT(darkShare(list->grab().toImage()), 0.6) << "the combo list stays light in a dark window";
    combo->hidePopup();

    // The window turns light while the popover is open: it follows.
    Theme::apply(window, Appearance::light);
    QCoreApplication::processEvents();
    EXPECT_LT(darkShare(popover->grab().toImage()), 0.1) << "the popover stays dark after the window turned light";
    popover->hide();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QCoreApplication::processEvents();
    EXPECT_LT(darkShare(menu->grab().toImage()), 0.3) << "the menu stays dark after the window turned light";
    menu->hide();
}

// A scrollbar in a dark page is drawn from the page's palette, not Fusion's light greys.
TEST(DesignStyle, ScrollbarsAreDarkInDarkPages) {
    QWidget window;
    Theme::apply(window, Appearance::dark);
    auto* column = new QVBoxLayout(&window);
    auto* text = new QTextEdit(&window);
    text->setPlainText(QString(QStringLiteral("linha\n")).repeated(200));
    column->addWidget(text);
    window.resize(300, 200);
    window.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = text->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(darkShare(bar->grab().toImage()), 0.6);
}

// Built in a light window that then turns dark, the design's widgets draw
// their texts light: colours are read at paint time, never kept.
TEST(DesignWidgets, FollowAWindowThatTurnsDark) {
    QWidget window;
    Theme::apply(window, Appearance::light);
    auto* column = new QVBoxLayout(&window);
    auto* segments = new SegmentedControl(
        {QStringLiteral("Todos"), QStringLiteral("Internet"), QStringLiteral("Rede local")}, &window);
    segments->setCurrentIndex(0);
    auto* menu = new MenuButton(&window);
    menu->setText(QStringLiteral("Salvar o Probe…"));
    menu->setSymbol("square.and.arrow.down");
    auto* notice = new InlineNotice(InlineNotice::Kind::info, QStringLiteral("Teste interrompido"),
                                    QStringLiteral("Nada foi salvo no histórico."), std::nullopt, {}, &window);
    column->addWidget(segments);
    column->addWidget(menu);
    column->addWidget(notice);
    window.resize(420, 220);
    window.show();
    QCoreApplication::processEvents();
    Theme::apply(window, Appearance::dark);
    QCoreApplication::processEvents();
    auto* card = new Card(QStringLiteral("Resultado"), std::string("gauge"));
    card->addContent(new KeyValueRow(QStringLiteral("Servidor"), QStringLiteral("Kestrava Probe 1.4.0")));
    auto* tile = new MetricTile(QStringLiteral("Download"), QStringLiteral("941"), QStringLiteral("Mbps"),
                                "arrow.down.circle.fill", Theme::mark(DS::Metric::download),
                                QStringLiteral("4 conexões"), Quality::excellent);
    auto* header = new PageHeader(Feature::lan);
    auto* title = new SectionTitle(QStringLiteral("Detalhes"), QStringLiteral("do último teste"));
    auto* steps =
        new PhaseSteps({{"latency", QStringLiteral("Latência"), "timer", Theme::mark(DS::Metric::latency)},
                        {"download", QStringLiteral("Download"), "arrow.down", Theme::mark(DS::Metric::download)}},
                       std::string("download"), {"latency"});
    auto* gauge =
        new SpeedGauge(250, QStringLiteral("Download"), "arrow.down.circle.fill", Theme::mark(DS::Metric::download));
    const std::initializer_list<QWidget*> more{card, tile, header, title, steps, gauge};
    for (QWidget* w : more) column->addWidget(w);
    window.resize(420, 900);
    QCoreApplication::processEvents();
    Theme::apply(window, Appearance::light);
    QCoreApplication::processEvents();
    Theme::apply(window, Appearance::dark);
    QCoreApplication::processEvents();
    for (QWidget* w :
         std::initializer_list<QWidget*>{segments, menu, notice, card, tile, header, title, steps, gauge}) {
        const QImage image = w->grab().toImage();
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightnessF() > 0.7) ++light;
        EXPECT_GT(light, 20) << w->metaObject()->className() << ": no light text after the switch";
        EXPECT_GT(darkShare(image), 0.5) << w->metaObject()->className();
    }
    saveScreenshot(window.grab().toImage(), QStringLiteral("DesignSystem"), QStringLiteral("controls-switched"),
                   Appearance::dark);
}

// A notice added to a shown page at run time takes the height of its wrapped
// texts on the first layout, in a narrow column too.
TEST(InlineNotice, AddedAtRunTimeIsNotClipped) {
    for (int width : {360, 700}) {
        PageScaffold page(Feature::lan);
        Theme::apply(page, Appearance::light);
        auto* card = new QWidget;
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(new QWidget);
        page.addContent(card);
        page.resize(width, 700);
        page.show();
        QCoreApplication::processEvents();
        auto* notice = new InlineNotice(
            InlineNotice::Kind::info, QStringLiteral("Não foi possível abrir as configurações de rede"),
            QStringLiteral("Abra as configurações de rede do sistema e confira a interface escolhida, o "
                           "endereço IPv4 e se o cabo ou o Wi-Fi estão conectados."),
            std::nullopt, {});
        stack->addWidget(notice);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << width;
        EXPECT_GE(notice->messageLabel()->height(),
                  notice->messageLabel()->heightForWidth(notice->messageLabel()->width()))
            << "the message is cut at " << width;
        EXPECT_GE(card->height(), notice->geometry().bottom()) << width;
    }
}

// The same on the very first layout pass after the notice is added, before
// any event has been handled: the window asks its layout for a height at once.
TEST(InlineNotice, FirstLayoutAfterAddingHasItsHeight) {
    QWidget window;
    Theme::apply(window, Appearance::light);
    auto* column = new QVBoxLayout(&window);
    auto* card = new QWidget;
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new InlineNotice(InlineNotice::Kind::warning, QStringLiteral("Sem rota"), std::nullopt,
                                      QStringLiteral("Tentar de novo"), [] {}));
    column->addWidget(card);
    column->addStretch(1);
    window.resize(360, 200);
    window.show();
    QCoreApplication::processEvents();
    auto* notice =
        new InlineNotice(InlineNotice::Kind::info, QStringLiteral("Não foi possível abrir as configurações de rede"),
                         QStringLiteral("Nenhum painel de rede foi encontrado (gnome-control-center, systemsettings ou "
                                        "nm-connection-editor). Confira a conexão pelo menu da área de trabalho."),
                         std::nullopt, {});  // built without a parent, as screens do, then added
    stack->addWidget(notice);
    notice->show();
    window.layout()->activate();
    const int height = window.heightForWidth(360);
    window.resize(360, std::max(height, window.minimumSizeHint().height()));
    window.layout()->activate();
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    EXPECT_GE(notice->messageLabel()->height(), notice->messageLabel()->heightForWidth(notice->messageLabel()->width()))
        << "the message is cut on the first layout";
}

// A label in a grade's colour reads on its card in the appearance it is shown
// in, resolved when it paints, not when it was given the grade.
TEST(TextLabel, GradeColourFollowsTheAppearance) {
    QWidget window;
    Theme::apply(window, Appearance::light);
    auto* label = new TextLabel(QStringLiteral("Estabilidade excelente"), &window);
    label->setQuality(Quality::excellent);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(label->effectiveColor(), Theme::qualityText(Quality::excellent, Theme::palette(Appearance::light)));
    Theme::apply(window, Appearance::dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(label->effectiveColor(), Theme::qualityText(Quality::excellent, Theme::palette(Appearance::dark)));
    EXPECT_GE(Theme::contrast(label->effectiveColor(), DS::cardFill(Theme::palette(Appearance::dark))), 4.5);
}

// The control family side by side, in both appearances and at a narrow and a
// wide width: segmented control, menu button, combo box, bordered and
// prominent buttons with symbols, a disclosure (closed and open), a hairline
// and a scrolled list. Nothing is cut and the chevron never covers the text.
TEST(DesignWidgets, ControlFamilyScreenshots) {
    for (int width : {480, 1100}) {
        for (auto appearance : {Appearance::light, Appearance::dark}) {
            QWidget sheet;
            auto* column = new QVBoxLayout(&sheet);
            auto* kinds = new SegmentedControl(
                {QStringLiteral("Todos"), QStringLiteral("Internet"), QStringLiteral("Rede local")});
            kinds->setCurrentIndex(1);
            column->addWidget(kinds);
            auto* windows = new SegmentedControl(
                {QStringLiteral("1 min"), QStringLiteral("5 min"), QStringLiteral("30 min"), QStringLiteral("Tudo")});
            windows->setCurrentIndex(3);
            column->addWidget(windows);
            auto* menus = new QHBoxLayout;
            auto* origin = new MenuButton;
            origin->setText(QStringLiteral("De: este computador"));
            auto* save = new MenuButton;
            save->setText(QStringLiteral("Salvar o Probe…"));
            save->setSymbol("square.and.arrow.down");
            auto* swap = new MenuButton;
            swap->setText(QStringLiteral("Trocar"));
            for (auto* m : {origin, save, swap}) menus->addWidget(m);
            menus->addStretch(1);
            column->addLayout(menus);
            auto* combo = new QComboBox;
            combo->addItems({QStringLiteral("Todas as interfaces"), QStringLiteral("Ethernet (eth0)")});
            column->addWidget(combo, 0, Qt::AlignLeft);
            auto* buttons = new QHBoxLayout;
            auto* options = new QPushButton(QStringLiteral("Opções"));
            options->setIcon(QIcon(SymbolIcon::pixmap("gearshape", Theme::secondary(Theme::palette(appearance)), 14)));
            ButtonStyle::apply(*options, ButtonStyle::Kind::bordered);
            auto* start = new QPushButton(QStringLiteral("Iniciar teste"));
            ButtonStyle::apply(*start, ButtonStyle::Kind::prominent);
            buttons->addWidget(options);
            buttons->addWidget(start);
            buttons->addStretch(1);
            column->addLayout(buttons);
            auto* closed = new QToolButton;
            closed->setText(QStringLiteral("Como medimos"));
            ButtonStyle::makeDisclosure(*closed);
            auto* open = new QToolButton;
            open->setText(QStringLiteral("Como medimos (aberto)"));
            ButtonStyle::makeDisclosure(*open);
            open->setChecked(true);
            column->addWidget(closed, 0, Qt::AlignLeft);
            column->addWidget(open, 0, Qt::AlignLeft);
            auto* line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            column->addWidget(line);
            auto* list = new QTextEdit;
            list->setPlainText(QString(QStringLiteral("linha\n")).repeated(40));
            list->setFixedHeight(80);
            column->addWidget(list);
            render(sheet, QStringLiteral("controls-%1").arg(width), appearance, QSize(width, 420));
            for (auto* m : {origin, save, swap})
                EXPECT_GE(m->width(), m->sizeHint().width()) << m->text().toStdString();
            EXPECT_GE(kinds->width(), kinds->sizeHint().width());
        }
    }
}

// Tab reaches every segment, and Left/Right move the choice.
TEST(SegmentedControl, TabReachesEverySegment) {
    QWidget window;
    Theme::apply(window, Appearance::light);
    auto* row = new QHBoxLayout(&window);
    auto* control = new SegmentedControl(
        {QStringLiteral("1 min"), QStringLiteral("5 min"), QStringLiteral("30 min"), QStringLiteral("Tudo")});
    control->setCurrentIndex(0);
    row->addWidget(control);
    row->addWidget(new QPushButton(QStringLiteral("Depois")));
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
    control->button(0)->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < control->count(); ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        EXPECT_EQ(QApplication::focusWidget(), control->button(i)) << i;
    }
    int chosen = -1;
    QObject::connect(control, &SegmentedControl::chosen, [&](int index) { chosen = index; });
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(control->button(3), &left);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(control->currentIndex(), 2);
    for (int i = 0; i < control->count(); ++i) EXPECT_EQ(control->button(i)->isChecked(), i == 2) << i;
}

// Disabled (the load screen's choices during a run), every segment, the chosen
// one too, still reads, muted: 3:1 on its own fill and below what it has when
// available. On the page and on a card; light, dark and switched to dark.
TEST(SegmentedControl, DisabledSegmentsReadMutedInEachAppearance) {
    for (const AppearanceCase& c : appearanceCases) {
        QWidget window;
        Theme::apply(window, c.first);
        auto* column = new QVBoxLayout(&window);
        auto* onPage = new SegmentedControl({QStringLiteral("Simultâneas"), QStringLiteral("Expert")});
        column->addWidget(onPage, 0, Qt::AlignLeft);
        auto* card = new Card;
        auto* onCard = new SegmentedControl({QStringLiteral("Simultâneas"), QStringLiteral("Expert")});
        card->addContent(onCard);
        column->addWidget(card);
        for (auto* control : {onPage, onCard}) control->setCurrentIndex(0);
        window.resize(480, 200);
        window.show();
        QCoreApplication::processEvents();
        Theme::apply(window, c.shown);
        QCoreApplication::processEvents();
        const QImage enabled = renderSharp(window);
        for (auto* control : {onPage, onCard}) control->setEnabled(false);
        QCoreApplication::processEvents();
        const QImage disabled = renderSharp(window);
        saveScreenshot(disabled, QStringLiteral("DesignSystem"), QStringLiteral("segments-disabled-%1").arg(c.name),
                       c.shown);
        for (auto* control : {onPage, onCard})
            for (int i = 0; i < control->count(); ++i) {
                const QRect r = sharpRect(control->button(i), &window);
                const TextInk before = textInk(enabled, r), after = textInk(disabled, r);
                const std::string what = std::string(c.name) + (control == onPage ? ", page, " : ", card, ") +
                                         control->button(i)->text().toStdString();
                expectReadsMuted(before, after, what);
            }
    }
}

// A disabled menu button (the card's "Trocar" during a run) keeps its text
// and chevron at 3:1, muted, on the page and on a card, light, dark and
// switched to dark.
TEST(MenuButton, DisabledReadsMutedInEachAppearance) {
    for (const auto& [name, first, shown] : appearanceCases) {
        QWidget window;
        Theme::apply(window, first);
        auto* column = new QVBoxLayout(&window);
        auto* onPage = new MenuButton;
        onPage->setText(QStringLiteral("Trocar"));
        column->addWidget(onPage, 0, Qt::AlignLeft);
        auto* card = new Card;
        auto* onCard = new MenuButton;
        onCard->setText(QStringLiteral("De: este computador"));
        card->addContent(onCard);
        column->addWidget(card);
        window.resize(480, 200);
        window.show();
        QCoreApplication::processEvents();
        Theme::apply(window, shown);
        QCoreApplication::processEvents();
        const QImage enabled = renderSharp(window);
        for (auto* button : {onPage, onCard}) button->setEnabled(false);
        QCoreApplication::processEvents();
        const QImage disabled = renderSharp(window);
        saveScreenshot(disabled, QStringLiteral("DesignSystem"), QStringLiteral("menu-buttons-disabled-%1").arg(name),
                       shown);
        for (auto* button : {onPage, onCard}) {
            const QRect whole = sharpRect(button, &window);
            // The text, then the chevron.
            const int split = whole.right() - 2 * (MenuButton::padding + MenuButton::chevronSize);
            for (const QRect part : {QRect(QPoint(whole.left(), whole.top()), QPoint(split, whole.bottom())),
                                     QRect(QPoint(split, whole.top()), whole.bottomRight())}) {
                const TextInk before = textInk(enabled, part), after = textInk(disabled, part);
                const std::string what = std::string(name) + ", " + button->text().toStdString() +
                                         (part.left() == whole.left() ? ", text" : ", chevron");
                expectReadsMuted(before, after, what);
            }
        }
    }
}

// Text Qt draws disabled from the palette (a field's value, a combo box's
// choice, a plain button's label) and a disabled link ("Outra sub-rede?"
// during a run) or bordered button read muted: 3:1 on the page and on a card, below what they
// have when available; light, dark and switched to dark.
TEST(DisabledText, PaletteTextAndLinksReadMutedInEachAppearance) {
    for (const auto& [name, first, shown] : appearanceCases) {
        QWidget window;
        Theme::apply(window, first);
        auto* column = new QVBoxLayout(&window);
        // Where each one's text lies inside it (logical pixels off each edge:
        // left, top, right, bottom), clear of frames and the combo's chevron.
        struct Shown {
            QWidget* widget;
            QMargins inside;
            std::string what;
        };
        std::vector<Shown> shownWidgets;
        auto fill = [&](QLayout* into, const char* where) {
            auto* field = new QLineEdit(QStringLiteral("3000"));
            field->setFixedWidth(90);
            auto* combo = new QComboBox;
            combo->addItem(QStringLiteral("Simultâneas"));
            auto* plain = new QPushButton(QStringLiteral("Exportar"));
            auto* link = new QPushButton(QStringLiteral("Outra sub-rede? Digitar o IP completo"));
            ButtonStyle::apply(*link, ButtonStyle::Kind::link);
            auto* bordered = new QPushButton(QStringLiteral("Copiar"));
            ButtonStyle::apply(*bordered, ButtonStyle::Kind::bordered);
            auto* row = new QHBoxLayout;
            for (QWidget* w : std::initializer_list<QWidget*>{field, combo, plain, link, bordered}) row->addWidget(w);
            row->addStretch(1);
            if (auto* box = qobject_cast<QBoxLayout*>(into)) box->addLayout(row);
            const std::string at = std::string(", ") + where;
            shownWidgets.push_back({field, {3, 3, 3, 3}, "field" + at});
            shownWidgets.push_back({combo, {6, 3, 26, 3}, "combo box" + at});
            shownWidgets.push_back({plain, {4, 4, 4, 4}, "button" + at});
            shownWidgets.push_back({link, {3, 3, 3, 3}, "link" + at});
            shownWidgets.push_back({bordered, {4, 4, 4, 4}, "bordered button" + at});
        };
        fill(column, "page");
        auto* card = new Card;
        auto* inCard = new QWidget;
        auto* cardColumn = new QVBoxLayout(inCard);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        fill(cardColumn, "card");
        card->addContent(inCard);
        column->addWidget(card);
        window.resize(720, 200);
        window.show();
        QCoreApplication::processEvents();
        Theme::apply(window, shown);
        QCoreApplication::processEvents();
        const QImage enabled = renderSharp(window);
        for (const Shown& s : shownWidgets) s.widget->setEnabled(false);
        QCoreApplication::processEvents();
        const QImage disabled = renderSharp(window);
        saveScreenshot(disabled, QStringLiteral("DesignSystem"), QStringLiteral("palette-text-disabled-%1").arg(name),
                       shown);
        for (const Shown& s : shownWidgets) {
            const QRect text = sharpRect(s.widget, &window).marginsRemoved(s.inside * 2);
            const TextInk before = textInk(enabled, text), after = textInk(disabled, text);
            const std::string what = std::string(name) + ", " + s.what;
            // Below what it has when available, and below what available text needs.
            expectReadsMuted(before, after, what, 4.5);
        }
    }
}

// The control family as one small screen, swept like every screen: four
// widths, light, dark and switched to dark, with no cut, overlapping or
// escaped control.
TEST(DesignWidgets, ControlFamilySweep) {
    sweepScreen(QStringLiteral("DesignSystem"), QStringLiteral("control-family"), [](QWidget* parent) {
        auto* sheet = new QWidget(parent);
        auto* column = new QVBoxLayout(sheet);
        auto* kinds =
            new SegmentedControl({QStringLiteral("Todos"), QStringLiteral("Internet"), QStringLiteral("Rede local")});
        kinds->setCurrentIndex(1);
        column->addWidget(kinds, 0, Qt::AlignLeft);
        auto* modes = new SegmentedControl({QStringLiteral("Normal"), QStringLiteral("Expert")});
        modes->setCurrentIndex(0);
        column->addWidget(modes, 0, Qt::AlignLeft);
        auto* menus = new QHBoxLayout;
        auto* origin = new MenuButton;
        origin->setText(QStringLiteral("De: este computador"));
        auto* save = new MenuButton;
        save->setText(QStringLiteral("Salvar o Probe…"));
        save->setSymbol("square.and.arrow.down");
        for (auto* m : {origin, save}) menus->addWidget(m);
        menus->addStretch(1);
        column->addLayout(menus);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Todas as interfaces"), QStringLiteral("Ethernet (eth0)")});
        column->addWidget(combo, 0, Qt::AlignLeft);
        auto* open = new QToolButton;
        open->setText(QStringLiteral("Como medimos"));
        ButtonStyle::makeDisclosure(*open);
        open->setChecked(true);
        column->addWidget(open, 0, Qt::AlignLeft);
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        column->addStretch(1);
        return sheet;
    });
}

// A style-sheet button shows one focus ring, its border: no second box is
// drawn around its label (which cut the last letter of "Opções"). Focus
// changes nothing but the pixels at the button's edges.
TEST(ButtonStyle, AFocusedButtonShowsOneRing) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* row = new QHBoxLayout(&window);
        auto* options = new QPushButton(QStringLiteral("Opções"));
        options->setIcon(QIcon(SymbolIcon::pixmap("gearshape", Theme::secondary(Theme::palette(appearance)), 14)));
        ButtonStyle::apply(*options, ButtonStyle::Kind::bordered);
        auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
        ButtonStyle::apply(*cancel, ButtonStyle::Kind::bordered);
        auto* start = new QPushButton(QStringLiteral("Iniciar teste"));
        ButtonStyle::apply(*start, ButtonStyle::Kind::prominent);
        auto* link = new QPushButton(QStringLiteral("Outro alvo…"));
        ButtonStyle::apply(*link, ButtonStyle::Kind::link);
        auto* disclosure = new QToolButton;
        disclosure->setText(QStringLiteral("Como medimos"));
        ButtonStyle::makeDisclosure(*disclosure);
        auto* elsewhere = new QLineEdit;
        const std::initializer_list<QAbstractButton*> buttons{options, cancel, start, link, disclosure};
        for (auto* b : buttons) row->addWidget(b);
        row->addWidget(elsewhere);
        window.resize(760, 60);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        for (QAbstractButton* b : buttons) {
            elsewhere->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            const QImage before = b->grab().toImage();
            b->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            ASSERT_TRUE(b->hasFocus());
            const QImage after = b->grab().toImage();
            ASSERT_EQ(before.size(), after.size());
            int atEdges = 0;
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x) {
                    if (colorDistance(before.pixelColor(x, y), after.pixelColor(x, y)) < 30) continue;
                    // The ring: three pixels along the sides, the rounded corners' squares.
                    const int fromSide = std::min(x, after.width() - 1 - x),
                              fromTop = std::min(y, after.height() - 1 - y);
                    const bool edge = fromSide < 3 || fromTop < 3 || (fromSide < 8 && fromTop < 8);
                    if (edge) {
                        ++atEdges;
                        continue;
                    }
                    ADD_FAILURE() << b->text().toStdString() << ": focus drew inside the button at " << x << "," << y
                                  << " of " << after.width() << "x" << after.height() << ", " << name(appearance);
                    y = after.height();
                    break;
                }
            EXPECT_GT(atEdges, after.width()) << b->text().toStdString() << ": no ring, " << name(appearance);
        }
    }
}

// A disabled symbol is its enabled self faded: a light symbol in a dark
// window stays light (Qt's own form, worked out from the application's
// palette, can make it dark or leave it at full strength).
TEST(DesignStyle, ADisabledSymbolIsTheSymbolFaded) {
    QWidget window;
    Theme::apply(window, Appearance::dark);
    for (const QColor& ink :
         {Theme::primary(Theme::palette(Appearance::dark)), Theme::primary(Theme::palette(Appearance::light))}) {
        const QIcon icon(SymbolIcon::pixmap("arrow.clockwise", ink, 16));
        const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
        QColor strongest(0, 0, 0, 0);
        int normalAlpha = 0;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x) {
                normalAlpha = std::max(normalAlpha, normal.pixelColor(x, y).alpha());
                if (disabled.pixelColor(x, y).alpha() > strongest.alpha()) strongest = disabled.pixelColor(x, y);
            }
        ASSERT_GT(strongest.alpha(), 0);
        EXPECT_LT(strongest.alpha(), normalAlpha * 0.6) << "a disabled symbol is not faded";
        EXPECT_LT(colorDistance(strongest, ink), 40)
            << "a disabled symbol changes colour: " << strongest.name().toStdString() << " for "
            << ink.name().toStdString();
    }
}

// Opened from a dark window over a dark card, a menu and a combo list have an
// edge that stands out from the card (3:1), not one a shade off the fill; the
// combo list's rows take the design's height, padding and rounded selection.
// A combo box at the width it asks for shows its longest choice whole: the
// label is drawn inside the field between the padding and the chevron.
TEST(ComboBoxLook, TheWidthItAsksForHoldsItsLongestChoice) {
    for (const QString& longest : {QStringLiteral("Simultâneas"), QStringLiteral("24 h (máximo)"),
                                   QStringLiteral("Todas as interfaces"), QStringLiteral("W")}) {
        QWidget window;
        Theme::apply(window, Appearance::light);
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("a"), longest});
        combo->setCurrentIndex(1);
        combo->resize(combo->sizeHint());
        window.show();
        QCoreApplication::processEvents();
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.currentText = longest;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        EXPECT_GE(field.adjusted(1, 0, -1, 0).width(), combo->fontMetrics().horizontalAdvance(longest))
            << longest.toStdString() << " in a combo box " << combo->width() << " px wide";
    }
}

TEST(PopupAppearance, PopupsHaveAnEdgeAndComboListsTheDesignsRows) {
    for (auto appearance : {Appearance::dark, Appearance::light}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        auto* card = new Card(QStringLiteral("Alvo"));
        auto* button = new MenuButton;
        button->setText(QStringLiteral("De: este computador"));
        auto* menu = new QMenu(button);
        menu->addAction(QStringLiteral("Este computador"));
        menu->addAction(QStringLiteral("Outro Probe"));
        button->setMenu(menu);
        card->addContent(button);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Todas as interfaces"), QStringLiteral("Ethernet (eth0)"),
                         QStringLiteral("Wi-Fi (wlan0)")});
        card->addContent(combo);
        column->addWidget(card);
        window.resize(420, 260);
        window.show();
        QCoreApplication::processEvents();
        const QColor cardFill = DS::cardFill(window.palette());

        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QCoreApplication::processEvents();
        const QImage m = menu->grab().toImage();
        const QColor menuEdge = m.pixelColor(0, m.height() / 2);
        EXPECT_GE(Theme::contrast(menuEdge, cardFill), 3.0)
            << "menu edge " << menuEdge.name().toStdString() << " over the card, " << name(appearance);
        menu->hide();

        combo->showPopup();
        QCoreApplication::processEvents();
        QWidget* list = combo->view()->window();
        const QImage l = list->grab().toImage();
        const QColor listEdge = l.pixelColor(0, l.height() / 2);
        EXPECT_GE(Theme::contrast(listEdge, cardFill), 3.0)
            << "combo list edge " << listEdge.name().toStdString() << ", " << name(appearance);
        const QRect row = combo->view()->visualRect(combo->model()->index(combo->currentIndex(), 0));
        EXPECT_GE(row.height(), combo->view()->fontMetrics().height() + 12) << "rows keep the design's height";
        // The chosen row: a rounded fill inset from the list's sides, its text padded inside it.
        const QPoint origin = combo->view()->viewport()->mapTo(list, row.topLeft());
        const QColor selection = Theme::accent(combo->view()->palette());
        const int middle = origin.y() + row.height() / 2;
        EXPECT_LT(colorDistance(l.pixelColor(origin.x() + row.width() / 2, middle), selection), 60)
            << "the chosen row is filled with the selection colour";
        EXPECT_GT(colorDistance(l.pixelColor(origin.x() + 1, middle), selection), 60) << "no inset around the row";
        EXPECT_GT(colorDistance(l.pixelColor(origin.x() + 4, origin.y() + 1), selection), 60) << "square corners";
        combo->hidePopup();
    }
}

// A disclosure ("Como medimos") reads in the secondary tone: weaker than the
// window's text, yet readable. Its colour keeps the tone's transparency
// (a colour written without it drew the label in full black or white).
TEST(ButtonStyle, ADisclosureReadsInTheSecondaryTone) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* row = new QHBoxLayout(&window);
        auto* disclosure = new QToolButton;
        disclosure->setText(QStringLiteral("Como medimos"));
        ButtonStyle::makeDisclosure(*disclosure);
        row->addWidget(disclosure);
        window.resize(300, 60);
        window.show();
        QCoreApplication::processEvents();
        const QImage shot = disclosure->grab().toImage();
        const QColor page = window.palette().color(QPalette::Window);
        double strongest = 1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                strongest = std::max(strongest, Theme::contrast(shot.pixelColor(x, y), page));
        const double primary = Theme::contrast(Theme::primary(window.palette()), page);
        EXPECT_GE(strongest, 4.5) << name(appearance);
        EXPECT_LT(strongest, primary * 0.8) << "the disclosure is as strong as the text, " << name(appearance);
    }
}
