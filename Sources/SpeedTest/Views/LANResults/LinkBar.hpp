#pragma once
#include <QColor>
#include <QWidget>
#include <optional>

namespace kestrava {

// One direction's share of the link: a track, the fill and, on a wired link,
// the mark of the practical TCP maximum (with its tooltip).
class LinkBar : public QWidget {
    Q_OBJECT
public:
    // `fill` and `mark` are shares of the width, 0…1.
    LinkBar(QColor color, double fill, std::optional<double> mark, QWidget* parent = nullptr);

    double fill() const { return fill_; }
    std::optional<double> mark() const { return mark_; }
    // The mark's left edge in this widget, when there is a mark.
    std::optional<double> markX() const;
    QWidget* markView() const { return markView_; }
    QSize sizeHint() const override { return {200, 16}; }
    QSize minimumSizeHint() const override { return {40, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QColor color_;
    double fill_;
    std::optional<double> mark_;
    QWidget* markView_ = nullptr;
};

}  // namespace kestrava
