#include "RenderSupport.hpp"

#include "DesignSystem/Motion.hpp"
#include "DesignSystem/Typography.hpp"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kestrava::test {
namespace {

// One QApplication for the whole binary, created before the first test.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "DesignSystemTests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        Motion::setEnabled(false);
        Typography::ensureLoaded();
        Typography::applyToApplication();
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QImage render(QWidget& widget, const QString& name, Appearance appearance, QSize size) {
    Theme::apply(widget, appearance);
    widget.ensurePolished();
    if (widget.layout()) widget.layout()->activate();
    if (!size.isValid()) {
        size = widget.sizeHint().expandedTo(widget.minimumSizeHint());
        if (widget.hasHeightForWidth()) size.setHeight(widget.heightForWidth(size.width()));
    }
    widget.resize(size);
    if (widget.layout()) widget.layout()->activate();
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const char* root = std::getenv("KESTRAVA_SCREENSHOTS");
    QString folder = QString::fromLocal8Bit(root ? root : "screenshots") + "/DesignSystem";
    QDir().mkpath(folder);
    QString file = folder + "/" + name + (appearance == Appearance::dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

double colorDistance(const QColor& a, const QColor& b) {
    double dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
    return std::sqrt(dr * dr + dg * dg + db * db);
}

bool containsColor(const QImage& image, const QRect& rect, const QColor& color, double tolerance) {
    QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (colorDistance(image.pixelColor(x, y), color) <= tolerance) return true;
    return false;
}

QColor over(const QColor& c, const QColor& bg) {
    double a = c.alphaF();
    return QColor::fromRgbF(static_cast<float>(c.redF() * a + bg.redF() * (1 - a)),
                            static_cast<float>(c.greenF() * a + bg.greenF() * (1 - a)),
                            static_cast<float>(c.blueF() * a + bg.blueF() * (1 - a)));
}

}  // namespace kestrava::test
