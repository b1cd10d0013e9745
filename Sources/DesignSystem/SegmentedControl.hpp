#pragma once
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace kestrava {

// One choice of a few ("Todos | Internet | Rede local"): segments side by side
// on an inset capsule, the chosen one a plain raised segment in both
// appearances. Each segment is a checkable push button (one checked at a
// time, kept by the control: in a button group Tab would reach only one), so
// it takes focus, Tab, clicks and accessibility like any button; colours are
// read at paint time.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    int count() const { return static_cast<int>(segments_.size()); }
    QPushButton* button(int index) const { return segments_.at(static_cast<std::size_t>(index)); }
    int currentIndex() const;
    // Checks a segment without emitting `chosen`.
    void setCurrentIndex(int index);

    static constexpr double radius = 7;
    static constexpr int inset = 2;

signals:
    // A segment was clicked (or picked with the arrow keys).
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QPushButton*> segments_;
};

}  // namespace kestrava
