#include "OffscreenRender.hpp"

#include "DesignSystem/Motion.hpp"
#include "DesignSystem/Typography.hpp"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

#include <algorithm>

namespace kestrava::test {
namespace {

// One QApplication for the whole binary, created before the first test. It is
// registered from this file, which every render links, so it is never dropped
// from the static library.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char* argv[] = {program_invocation_short_name, nullptr};
        app_ = new QApplication(argc, argv);
        Motion::setEnabled(false);
        Typography::ensureLoaded();
        Typography::applyToApplication();
    }
    void TearDown() override {
        // Views taken out of their sections wait for the event loop to be deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void saveScreenshot(const QImage& image, const QString& folder, const QString& name, Appearance appearance) {
    const char* root = std::getenv("KESTRAVA_SCREENSHOTS");
    QString path = QString::fromLocal8Bit(root ? root : KESTRAVA_SCREENSHOTS_DIR) + "/" + folder;
    QDir().mkpath(path);
    QString file = path + "/" + name + (appearance == Appearance::dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(image.save(file)) << file.toStdString();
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

double darkShare(const QImage& image) {
    if (image.isNull()) return 0;
    qint64 dark = 0, all = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2, ++all)
            if (image.pixelColor(x, y).lightnessF() < 0.6) ++dark;
    return all ? static_cast<double>(dark) / static_cast<double>(all) : 0;
}

QImage renderSharp(QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    widget.render(&image);
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

QRect sharpRect(const QWidget* widget, const QWidget* window) {
    return {widget->mapTo(window, QPoint(0, 0)) * 2, widget->size() * 2};
}

TextInk textInk(const QImage& image, const QRect& rect) {
    const QRect r = rect.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    TextInk out;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            out.background = QColor::fromRgb(it.key());
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor c = QColor::fromRgb(it.key());
        const double ratio = Theme::contrast(c, out.background);
        if (ratio > out.contrast) {
            out.contrast = ratio;
            out.ink = c;
        }
    }
    return out;
}

QColor iconInk(const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage();
    QColor strongest(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > strongest.alpha()) strongest = image.pixelColor(x, y);
    return strongest;
}

void expectReadsMuted(const TextInk& enabled, const TextInk& disabled, const std::string& what, double ceiling) {
    EXPECT_GE(disabled.contrast, 3.0) << what << ": " << disabled.ink.name().toStdString() << " on "
                                      << disabled.background.name().toStdString();
    EXPECT_LT(disabled.contrast, std::min(enabled.contrast, ceiling)) << what << " does not look disabled";
}

QRect inkBounds(const QImage& image, const QRect& rect, const QColor& surface, double above) {
    QRect ink;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (Theme::contrast(image.pixelColor(x, y), surface) > above) ink |= QRect(x, y, 1, 1);
    return ink;
}

void expectOneFocusRing(const QImage& plain, const QImage& focused, const QRect& area, const QRect& text,
                        const QColor& surface, const std::string& what) {
    const auto drawn = [&](int x, int y) {
        return colorDistance(plain.pixelColor(x, y), focused.pixelColor(x, y)) > 40;
    };
    const QRect look = area.intersected(focused.rect());
    QRect ring;
    double strongest = 1;
    for (int y = look.top(); y <= look.bottom(); ++y)
        for (int x = look.left(); x <= look.right(); ++x)
            if (drawn(x, y)) {
                ring |= QRect(x, y, 1, 1);
                strongest = std::max(strongest, Theme::contrast(focused.pixelColor(x, y), surface));
            }
    ASSERT_FALSE(ring.isEmpty()) << what << ": no focus ring";
    EXPECT_GE(strongest, 3.0) << what << ": the ring is faint";
    EXPECT_TRUE(ring.contains(text.adjusted(-4, -4, 4, 4))) << what << ": the ring is on the text";
    const QRect room = text.adjusted(-4, -4, 4, 4).intersected(focused.rect());
    int onText = 0;
    for (int y = room.top(); y <= room.bottom(); ++y)
        for (int x = room.left(); x <= room.right(); ++x) onText += drawn(x, y);
    EXPECT_EQ(onText, 0) << what << ": focus draws on or next to the text";
    int crossings = 0;
    bool inside = false;
    for (int x = look.left(); x <= look.right(); ++x) {
        const bool on = drawn(x, text.center().y());
        if (on && !inside) ++crossings;
        inside = on;
    }
    EXPECT_EQ(crossings, 2) << what << ": not one ring";
}

}  // namespace kestrava::test
