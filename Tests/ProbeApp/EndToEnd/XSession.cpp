#include "XSession.hpp"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace kestrava::testing {

namespace {
Display* d(void* p) { return static_cast<Display*>(p); }

std::optional<QByteArray> property(Display* display, ::Window window, const char* name, Atom type) {
    Atom atom = XInternAtom(display, name, False);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actualType, &format, &count, &after, &data) !=
            Success ||
        !data)
        return std::nullopt;
    QByteArray bytes(reinterpret_cast<const char*>(data),
                     static_cast<int>(count * (format == 32 ? sizeof(long) : format / 8)));
    XFree(data);
    if (actualType == 0) return std::nullopt;
    return bytes;
}

// Windows come and go under a window manager between two requests about
// them; an error about one that is gone is no reason to end the test.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

std::unique_ptr<XSession> XSession::open(const std::string& display) {
    XSetErrorHandler(ignoreErrors);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return nullptr;
    return std::unique_ptr<XSession>(new XSession(x));
}

XSession::~XSession() { XCloseDisplay(d(display_)); }

void XSession::sync() { XSync(d(display_), False); }

QString XSession::title(unsigned long window) {
    Display* x = d(display_);
    if (auto name = property(x, window, "_NET_WM_NAME", XInternAtom(x, "UTF8_STRING", False)))
        return QString::fromUtf8(*name);
    if (auto name = property(x, window, "WM_NAME", AnyPropertyType)) return QString::fromLatin1(*name);
    return {};
}

std::vector<XSession::Window> XSession::windowsOf(pid_t pid) {
    Display* x = d(display_);
    std::vector<Window> found;
    // A window manager puts each client inside a frame of its own: look
    // below the root's children too.
    std::function<void(::Window, int)> visit = [&](::Window parentWindow, int depth) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, parentWindow, &root, &parent, &children, &count)) return;
        for (unsigned int i = 0; i < count; ++i) {
            auto pidBytes = property(x, children[i], "_NET_WM_PID", XA_CARDINAL);
            if (!pidBytes || pidBytes->size() < static_cast<int>(sizeof(long))) {
                if (depth < 3) visit(children[i], depth + 1);
                continue;
            }
            long value = 0;
            std::memcpy(&value, pidBytes->constData(), sizeof value);
            if (value != pid) continue;
            Window w;
            w.id = children[i];
            w.pid = pid;
            if (auto role = property(x, children[i], "WM_WINDOW_ROLE", AnyPropertyType))
                w.role = QString::fromLatin1(*role);
            w.title = title(children[i]);
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(x, children[i], &attributes)) {
                w.viewable = attributes.map_state == IsViewable;
                w.width = attributes.width;
                w.height = attributes.height;
            }
            found.push_back(w);
        }
        if (children) XFree(children);
    };
    visit(DefaultRootWindow(x), 0);
    return found;
}

QRect XSession::geometry(unsigned long window) {
    Display* x = d(display_);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes)) return {};
    int rx = 0, ry = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &rx, &ry, &child)) return {};
    return {rx, ry, attributes.width, attributes.height};
}

int XSession::wmState(unsigned long window) {
    Display* x = d(display_);
    const Atom atom = XInternAtom(x, "WM_STATE", False);
    auto bytes = property(x, window, "WM_STATE", atom);
    if (!bytes || bytes->size() < static_cast<int>(sizeof(long))) return -1;
    long value = 0;
    std::memcpy(&value, bytes->constData(), sizeof value);
    return static_cast<int>(value);
}

bool XSession::hasWindowManager() {
    Display* x = d(display_);
    auto check = property(x, DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return check && check->size() >= static_cast<int>(sizeof(long));
}

std::optional<XSession::Window> XSession::viewableWindow(pid_t pid, const QString& role) {
    for (const Window& w : windowsOf(pid))
        if (w.viewable && w.role == role) return w;
    return std::nullopt;
}

void XSession::move(unsigned long window, int x, int y) {
    XMoveWindow(d(display_), window, x, y);
    XSync(d(display_), False);
}

QImage XSession::picture(unsigned long window) {
    Display* x = d(display_);
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    // The server gives no picture of a window that is partly off the screen,
    // as one is for a moment while it grows and is then moved back inside.
    for (int attempt = 0; attempt < 60 && !image; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!XGetWindowAttributes(x, window, &attributes) || attributes.width <= 0) return {};
        image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    }
    if (!image) return {};
    QImage out(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int row = 0; row < attributes.height; ++row)
        for (int col = 0; col < attributes.width; ++col)
            out.setPixel(col, row, static_cast<QRgb>(XGetPixel(image, col, row)) | 0xff000000u);
    XDestroyImage(image);
    return out;
}

void XSession::key(unsigned long window, char key, bool control) {
    Display* x = d(display_);
    XRaiseWindow(x, window);
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
    const KeySym sym = key == '\r'                  ? XK_Return
                       : key == '\t' || key == '\b' ? XK_Tab
                       : key == ' '                 ? XK_space
                       : key == '\x1b'              ? XK_Escape
                                                    : static_cast<KeySym>(key);
    XKeyEvent event{};
    event.display = x;
    event.window = window;
    event.root = DefaultRootWindow(x);
    event.subwindow = 0;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(x, sym);
    event.state = (control ? ControlMask : 0) | (key == '\b' ? ShiftMask : 0);
    event.type = KeyPress;
    XSendEvent(x, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = KeyRelease;
    XSendEvent(x, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XSync(x, False);
}

bool XSession::pretendTrayHost() {
    Display* x = d(display_);
    const ::Window root = DefaultRootWindow(x);
    const ::Window host = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(x, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x))).c_str(), False);
    XSetSelectionOwner(x, selection, host, CurrentTime);
    XSync(x, False);
    if (XGetSelectionOwner(x, selection) != host) return false;
    trayHost_ = host;
    // Tell the clients that a tray host arrived, as the tray protocol asks.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = XInternAtom(x, "MANAGER", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(selection);
    event.xclient.data.l[2] = static_cast<long>(host);
    XSendEvent(x, root, False, StructureNotifyMask, &event);
    XSync(x, False);
    return true;
}

void XSession::dropTrayHost() {
    if (!trayHost_) return;
    XDestroyWindow(d(display_), trayHost_);
    trayHost_ = 0;
    XSync(d(display_), False);
}

void XSession::click(unsigned long window) {
    Display* x = d(display_);
    XButtonEvent event{};
    event.display = x;
    event.window = window;
    event.root = DefaultRootWindow(x);
    event.time = CurrentTime;
    event.x = event.y = 4;
    event.same_screen = True;
    event.button = Button1;
    event.type = ButtonPress;
    XSendEvent(x, window, True, ButtonPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = ButtonRelease;
    event.state = Button1Mask;
    XSendEvent(x, window, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&event));
    XSync(x, False);
}

bool XSession::overrideRedirect(unsigned long window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(d(display_), window, &attributes) && attributes.override_redirect;
}

void XSession::requestClose(unsigned long window) {
    Display* x = d(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
}

QString XSession::clipboardText() {
    Display* x = d(display_);
    const ::Window requestor = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    const Atom into = XInternAtom(x, "KESTRAVA_TEST_CLIPBOARD", False);
    XConvertSelection(x, XInternAtom(x, "CLIPBOARD", False), XInternAtom(x, "UTF8_STRING", False), into, requestor,
                      CurrentTime);
    XFlush(x);
    // The owner answers through the server; nobody owning it answers at once.
    XEvent event{};
    bool answered = false;
    for (int i = 0; i < 250 && !answered; ++i) {
        answered = XCheckTypedWindowEvent(x, requestor, SelectionNotify, &event);
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QString text;
    if (answered && event.xselection.property != None) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, requestor, into, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            if (format == 8) text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
            XFree(data);
        }
    }
    XDestroyWindow(x, requestor);
    XSync(x, False);
    return text;
}
}  // namespace kestrava::testing

#else
// Without the X client library the test has no way into the display.
namespace kestrava::testing {
std::unique_ptr<XSession> XSession::open(const std::string&) { return nullptr; }
XSession::~XSession() = default;
std::vector<XSession::Window> XSession::windowsOf(pid_t) { return {}; }
std::optional<XSession::Window> XSession::viewableWindow(pid_t, const QString&) { return std::nullopt; }
QString XSession::title(unsigned long) { return {}; }
QRect XSession::geometry(unsigned long) { return {}; }
int XSession::wmState(unsigned long) { return -1; }
bool XSession::hasWindowManager() { return false; }
void XSession::dropTrayHost() {}
void XSession::move(unsigned long, int, int) {}
QImage XSession::picture(unsigned long) { return {}; }
void XSession::key(unsigned long, char, bool) {}
void XSession::requestClose(unsigned long) {}
bool XSession::pretendTrayHost() { return false; }
void XSession::click(unsigned long) {}
bool XSession::overrideRedirect(unsigned long) { return false; }
void XSession::sync() {}
QString XSession::clipboardText() { return {}; }
}  // namespace kestrava::testing
#endif
