#pragma once
#include <QString>
#include <QWidget>

class QLabel;

namespace kestrava {

class CopyButton;
class TextLabel;

// A key and its value on one line; the value can be selected and, when
// copyable, copied with a button that appears while the pointer is over the row.
class KeyValueRow : public QWidget {
    Q_OBJECT
public:
    KeyValueRow(const QString& key, const QString& value, bool monospaced = false, bool copyable = false,
                QWidget* parent = nullptr);

    static bool showsCopyButton(const QString& value, bool copyable);
    TextLabel* keyLabel() const { return key_; }
    QLabel* valueLabel() const { return value_; }
    CopyButton* copyButton() const { return copy_; }
    bool hovering() const { return hovering_; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setHovering(bool on);

    TextLabel* key_;
    QLabel* value_;
    CopyButton* copy_ = nullptr;
    bool hovering_ = false;
};

}  // namespace kestrava
