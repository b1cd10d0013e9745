#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace kestrava {

class CopyButton;
class TextLabel;

// The numbered guide for preparing an OpenSpeedTest server on another
// machine. The container command is shown and copied, never run.
class ServerSetupHelp : public QWidget {
    Q_OBJECT
public:
    // Opens an address of the web; the desktop's browser by default.
    using LinkOpener = std::function<void(const QString& url)>;

    explicit ServerSetupHelp(LinkOpener openLink = {}, QWidget* parent = nullptr);

    QPushButton* downloadLink() const { return link_; }
    QLabel* command() const { return command_; }
    CopyButton* copyButton() const { return copy_; }
    TextLabel* footnote() const { return footnote_; }

    static QString downloadURL();

private:
    QPushButton* link_;
    QLabel* command_;
    CopyButton* copy_;
    TextLabel* footnote_;
};

}  // namespace kestrava
