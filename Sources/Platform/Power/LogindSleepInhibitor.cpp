#include "Platform/Power/LogindSleepInhibitor.hpp"

#include "Platform/UniqueFd.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace kestrava {

namespace {

// The few libsystemd entry points used, looked up at run time.
struct Bus {
    using Open = int (*)(void**);
    using Call = int (*)(void*, const char*, const char*, const char*, const char*, void*, void**, const char*, ...);
    using Read = int (*)(void*, const char*, ...);
    using Unref = void* (*)(void*);
    void* library = nullptr;
    Open open = nullptr;
    Call call = nullptr;
    Read read = nullptr;
    Unref messageUnref = nullptr;
    Unref busUnref = nullptr;

    Bus() {
        library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        open = reinterpret_cast<Open>(::dlsym(library, "sd_bus_open_system"));
        call = reinterpret_cast<Call>(::dlsym(library, "sd_bus_call_method"));
        read = reinterpret_cast<Read>(::dlsym(library, "sd_bus_message_read"));
        messageUnref = reinterpret_cast<Unref>(::dlsym(library, "sd_bus_message_unref"));
        busUnref = reinterpret_cast<Unref>(::dlsym(library, "sd_bus_flush_close_unref"));
    }
    ~Bus() {
        if (library) ::dlclose(library);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    bool usable() const { return open && call && read && messageUnref && busUnref; }
};

// logind keeps the lock while the descriptor is open.
class Lock final : public SleepInhibitor::Token {
public:
    explicit Lock(int fd) : fd_(fd) {}

private:
    UniqueFd fd_;
};

}  // namespace

int LogindSleepInhibitor::inhibit(const std::string& who, const std::string& why) {
    // Without a system bus socket there is no logind to ask.
    if (::access("/run/dbus/system_bus_socket", F_OK) != 0) return -1;
    const Bus bus;
    if (!bus.usable()) return -1;
    void* connection = nullptr;
    if (bus.open(&connection) < 0 || !connection) return -1;
    void* reply = nullptr;
    int fd = -1;
    if (bus.call(connection, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                 "Inhibit", nullptr, &reply, "ssss", "idle:sleep", who.c_str(), why.c_str(), "block") >= 0 &&
        reply) {
        int held = -1;
        // The descriptor belongs to the message: keep a copy of it.
        if (bus.read(reply, "h", &held) >= 0 && held >= 0) fd = ::fcntl(held, F_DUPFD_CLOEXEC, 3);
    }
    if (reply) bus.messageUnref(reply);
    bus.busUnref(connection);
    return fd;
}

std::unique_ptr<SleepInhibitor::Token> LogindSleepInhibitor::begin(const std::string& reason) {
    return std::make_unique<Lock>(inhibit(who_, reason));
}

}  // namespace kestrava
