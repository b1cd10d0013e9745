#pragma once
// Hosts a view in a plain window of the app's look, lays it out at a width and
// writes its light and dark screenshots.
#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "DesignSystem/Theme.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::test {

class ViewHost {
public:
    explicit ViewHost(QWidget* content, int width = 720) : width_(width) {
        window_.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window_);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(content);
        column->addStretch(1);
        content_ = content;
    }
    QWidget& window() { return window_; }

    // Lays the window out in the appearance and returns its picture.
    QImage shoot(const QString& folder, const QString& name, Appearance appearance) {
        Theme::apply(window_, appearance);
        window_.ensurePolished();
        layOut();
        QImage image = window_.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        saveScreenshot(image, folder, name, appearance);
        return image;
    }
    void shootBoth(const QString& folder, const QString& name) {
        shoot(folder, name, Appearance::dark);
        shoot(folder, name, Appearance::light);
    }
    void layOut() {
        // Shown (offscreen), so that views get their resize events.
        window_.show();
        window_.layout()->activate();
        int height = window_.hasHeightForWidth() ? window_.heightForWidth(width_) : window_.sizeHint().height();
        height = std::max(height, window_.minimumSizeHint().height());
        window_.resize(width_, height);
        window_.layout()->activate();
        QCoreApplication::sendPostedEvents();
    }

private:
    QWidget window_;
    QWidget* content_;
    int width_;
};

}  // namespace kestrava::test
