#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/ScreenSweep.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace kestrava;
using kestrava::test::layoutFaults;

namespace {

// A plain window laid out at a width, as the sweep hosts a screen.
struct Window {
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
    explicit Window(int width = 600) {
        Theme::apply(window, Appearance::light);
        window.resize(width, 200);
    }
    void show() {
        window.show();
        column->activate();
        QCoreApplication::sendPostedEvents();
    }
};

// Colours read at paint time except this one, which keeps the light text it was made with.
class KeepsItsColour : public QWidget {
public:
    explicit KeepsItsColour(QWidget* parent) : QWidget(parent), colour_(palette().color(QPalette::WindowText)) {
        setMinimumSize(200, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
    }

private:
    QColor colour_;
};

}  // namespace

TEST(ScreenSweep, FindsCutOverlappingAndEscapedWidgetsAndPassesACleanOne) {
    struct Case {
        const char* what;
        std::function<void(Window&)> build;
        const char* fault;  // nullptr: none
    };
    const std::vector<Case> cases{
        {"clean row",
         [](Window& w) {
             auto* row = new QHBoxLayout;
             row->addWidget(new TextLabel("Download"));
             row->addWidget(new QPushButton("Iniciar"));
             row->addStretch(1);
             w.column->addLayout(row);
         },
         nullptr},
        {"cut with room",
         [](Window& w) {
             auto* row = new QHBoxLayout;
             auto* label = new TextLabel("Um texto que cabe inteiro nesta linha");
             label->setFixedWidth(60);
             row->addWidget(label);
             row->addStretch(1);
             w.column->addLayout(row);
         },
         "is cut at 60 px"},
        {"overlap",
         [](Window& w) {
             auto* a = new TextLabel("Primeiro", &w.window);
             auto* b = new TextLabel("Segundo", &w.window);
             a->setGeometry(10, 10, 120, 20);
             b->setGeometry(60, 12, 120, 20);
         },
         "overlap by"},
        {"control outside",
         [](Window& w) {
             auto* button = new QPushButton("Parar", &w.window);
             button->setGeometry(560, 10, 120, 30);
         },
         "leaves the window"},
        {"control past the side of a page that scrolls down",
         [](Window& w) {
             auto* page = new QScrollArea;
             page->setWidgetResizable(true);
             page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto* content = new QWidget;
             content->setMinimumSize(900, 100);
             auto* button = new QPushButton("Copiar", content);
             button->setGeometry(700, 10, 120, 30);
             page->setWidget(content);
             w.column->addWidget(page);
         },
         "leaves the page sideways"},
    };
    for (const Case& c : cases) {
        Window w;
        c.build(w);
        w.show();
        QStringList faults = layoutFaults(w.window);
        if (!c.fault) {
            EXPECT_TRUE(faults.isEmpty()) << c.what << ": " << faults.join("; ").toStdString();
        } else {
            EXPECT_TRUE(!faults.filter(c.fault).isEmpty()) << c.what << ": " << faults.join("; ").toStdString();
        }
    }
}

TEST(ScreenSweep, AWidgetThatKeepsItsConstructionColourFailsTheSwitchedComparison) {
    EXPECT_NONFATAL_FAILURE(
        test::sweepScreen("Support/ScreenSweep", "keeps-colour",
                          [](QWidget* parent) { return new KeepsItsColour(parent); }, {.widths = {480}}),
        "switched to dark");
}

TEST(ScreenSweep, AScreenThatReadsItsColoursAtPaintTimePasses) {
    test::sweepScreen("Support/ScreenSweep", "paint-time",
                      [](QWidget* parent) {
                          auto* label = new TextLabel("Velocidade", parent);
                          label->setMinimumHeight(40);
                          return label;
                      },
                      {.widths = {480, 1400}});
}
