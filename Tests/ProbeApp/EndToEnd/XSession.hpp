#pragma once
// What the end-to-end test needs of the X server it starts: the top-level
// windows of a process, their titles and roles, pictures of them, keys and
// the window manager's close request. Xlib stays inside XSession.cpp, so its
// macros meet no other header.
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace kestrava::testing {

class XSession {
public:
    struct Window {
        unsigned long id = 0;
        pid_t pid = 0;
        QString role;
        QString title;
        bool viewable = false;
        int width = 0, height = 0;
    };

    // Nothing when the display cannot be opened.
    static std::unique_ptr<XSession> open(const std::string& display);
    ~XSession();

    // The top-level windows that a process created.
    std::vector<Window> windowsOf(pid_t pid);
    std::optional<Window> viewableWindow(pid_t pid, const QString& role);
    QString title(unsigned long window);
    // Where the window is on the screen, frame left out; empty when unknown.
    QRect geometry(unsigned long window);
    // The ICCCM state a window manager gives the window: 0 withdrawn,
    // 1 normal, 3 iconic (minimised); -1 when it gives none.
    int wmState(unsigned long window);
    // Whether a window manager runs (it names itself on the root window).
    bool hasWindowManager();
    void move(unsigned long window, int x, int y);
    QImage picture(unsigned long window);
    // Gives the window the keyboard focus, then presses and releases the key
    // ('\r' Return, '\t' Tab, '\b' Shift+Tab, ' ' space, '\x1b' Escape, a
    // letter otherwise),
    // with Control when asked.
    void key(unsigned long window, char key, bool control);
    // Takes the system tray's selection with a window of ours, as a tray host
    // would; icons then dock to it (nothing shows them).
    bool pretendTrayHost();
    // The stand-in tray host leaves, as when a desktop panel quits.
    void dropTrayHost();
    // A left click in the window's top-left corner.
    void click(unsigned long window);
    bool overrideRedirect(unsigned long window);
    // What the window manager sends when its close button is pressed.
    void requestClose(unsigned long window);
    void sync();
    // The text the clipboard's owner hands out (as UTF-8), empty when nobody
    // owns it or it does not answer within 5 s.
    QString clipboardText();

private:
    explicit XSession(void* display) : display_(display) {}
    void* display_;
    unsigned long trayHost_ = 0;
};

}  // namespace kestrava::testing
