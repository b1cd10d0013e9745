#pragma once
#include <QProxyStyle>

namespace kestrava {

// The application style: Fusion, with the controls Fusion draws in its own
// greys drawn from the design's palette instead: scrollbars (a thin rounded
// thumb on the page), combo boxes (the bordered button look with a chevron),
// separators (hairlines), check boxes and radio buttons (marks and labels
// in the design's tones), menus (the combo lists' rows, MenuRows) and
// keyboard focus (the design's ring).
class DesignStyle : public QProxyStyle {
    Q_OBJECT
public:
    DesignStyle();
    // Makes it the application style, once; needs a QApplication.
    static void install();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* data = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    // A disabled symbol is the symbol itself, faded: it keeps the colour its
    // owner gave it for the window's appearance (Qt's own form is worked out
    // from the application's palette and can turn a light symbol dark).
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const override;
    // Between a button's symbol and its text.
    static constexpr int iconGap = 6;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
};

}  // namespace kestrava
