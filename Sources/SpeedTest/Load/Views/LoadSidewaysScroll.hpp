#pragma once
#include <QScrollArea>

namespace kestrava {

// Holds a table that may be wider than a narrow window: it keeps the table's
// height and scrolls sideways only when the table does not fit.
class LoadSidewaysScroll : public QScrollArea {
public:
    LoadSidewaysScroll(QWidget* content, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
};

}  // namespace kestrava
