#include "RenderSupport.hpp"

#include <QLayout>

namespace kestrava::test {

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
    saveScreenshot(image, QStringLiteral("DesignSystem"), name, appearance);
    return image;
}

QColor over(const QColor& c, const QColor& bg) {
    double a = c.alphaF();
    return QColor::fromRgbF(static_cast<float>(c.redF() * a + bg.redF() * (1 - a)),
                            static_cast<float>(c.greenF() * a + bg.greenF() * (1 - a)),
                            static_cast<float>(c.blueF() * a + bg.blueF() * (1 - a)));
}

}  // namespace kestrava::test
