#pragma once
#include <QWidget>

class QToolButton;

namespace kestrava {

// A collapsible help section of the LAN screen: a secondary label with a
// question mark that shows or hides its content. It starts collapsed.
class HelpDisclosure : public QWidget {
    Q_OBJECT
public:
    HelpDisclosure(const QString& title, QWidget* content, QWidget* parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* toggle() const { return toggle_; }
    QWidget* content() const { return content_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QToolButton* toggle_;
    QWidget* holder_;
    QWidget* content_;
};

}  // namespace kestrava
