#pragma once
#include <QAbstractButton>
#include <QString>

namespace kestrava {

// Copies a value to the clipboard as plain text and shows a checkmark for 1.2 s.
class CopyButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CopyButton(const QString& value, QWidget* parent = nullptr);

    static constexpr int resetMs = 1200;
    QString value() const { return value_; }
    bool copied() const { return copied_; }
    // Drawn at full opacity when revealed, transparent otherwise; keeps its place.
    void setRevealed(bool revealed);
    bool isRevealed() const { return revealed_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void copy();

    QString value_;
    bool copied_ = false;
    bool revealed_ = true;
};

}  // namespace kestrava
