#pragma once
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;

namespace kestrava {

// The first of several alternative fact lines (longest first) that fits the
// width it is given, whole; nothing when none fits. Chosen again on resize.
class ProbeFacts : public QWidget {
    Q_OBJECT
public:
    explicit ProbeFacts(const std::vector<std::vector<std::string>>& variants, QWidget* parent = nullptr);

    void setVariants(const std::vector<std::vector<std::string>>& variants);
    // The index of the variant shown, -1 for none.
    int shownIndex() const { return shown_; }
    QString shownText() const;
    // The index that fits `width` with `font`, -1 when none does.
    static int fittingIndex(const QStringList& lines, const QFont& font, int width);
    // The width the line that fits `room` takes; 0 when none fits.
    int widthFor(int room) const;
    // The least room in which some line fits whole; 0 without lines.
    int shortestWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void choose();

    QStringList lines_;
    QLabel* label_;
    int shown_ = -1;
};

}  // namespace kestrava
