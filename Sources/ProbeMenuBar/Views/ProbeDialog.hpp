#pragma once
#include <QDialog>
#include <QString>

class QPushButton;

namespace kestrava {

class TextLabel;

// The probe's own small dialogs, drawn with the design system: the about
// box (icon, name, version and the credits in the small secondary style) and
// the alert of a copy that cannot reach the one already running. One "OK"
// button, the default: Return and Escape both close it.
class ProbeDialog : public QDialog {
public:
    static ProbeDialog* about(const QString& name, const QString& version, const QString& credits,
                              QWidget* parent = nullptr);
    static ProbeDialog* alert(const QString& title, const QString& message, const QString& informative,
                              QWidget* parent = nullptr);

    TextLabel* titleLabel() const { return title_; }
    TextLabel* detailLabel() const { return detail_; }
    QPushButton* okButton() const { return ok_; }

private:
    ProbeDialog(const QString& windowTitle, const QString& role, QWidget* parent);
    void build(const QString& title, const QString& subtitle, const QString& detail, bool centred);

    TextLabel* title_ = nullptr;
    TextLabel* detail_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace kestrava
