#pragma once
#include <QFont>
#include <QLabel>
#include <QString>

namespace kestrava {

// Plain text of the path-map views that the mouse and keyboard can select,
// wrapping at its width, in the primary or the secondary tone of the window
// it is in (taken again whenever that window's palette changes).
class PathMapText : public QLabel {
public:
    PathMapText(const QString& text, const QFont& font, bool secondary, QWidget* parent);

    bool secondary() const { return secondary_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    bool secondary_;
    bool applying_ = false;
};

}  // namespace kestrava
