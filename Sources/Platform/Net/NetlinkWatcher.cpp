#include "Platform/Net/NetlinkWatcher.hpp"

#include "Platform/Net/NetlinkSocket.hpp"
#include "Platform/ThreadName.hpp"

#include <cerrno>
#include <cstdint>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kestrava {

NetlinkWatcher::~NetlinkWatcher() { stop(); }

bool NetlinkWatcher::start(Callback callback) {
    if (thread_.joinable()) return true;
    auto socket = NetlinkSocket::open(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE);
    if (!socket) return false;
    UniqueFd wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd) return false;
    const int wake = wakeFd.get();  // borrowed by the thread; stop() joins it before closing
    wake_ = std::move(wakeFd);
    thread_ =
        std::jthread([socket = std::move(*socket), wake, callback = std::move(callback)](std::stop_token stop) mutable {
            setCurrentThreadName("Kestrava.interfaces.path");
            std::vector<std::uint8_t> buffer(64 * 1024);
            while (!stop.stop_requested()) {
                pollfd fds[2] = {{socket.descriptor(), POLLIN, 0}, {wake, POLLIN, 0}};
                const int ready = ::poll(fds, 2, -1);
                if (ready < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                if (fds[1].revents != 0 || stop.stop_requested()) return;
                bool changed = false;
                for (;;) {
                    const ssize_t n = ::recv(socket.descriptor(), buffer.data(), buffer.size(), MSG_DONTWAIT);
                    if (n > 0) {
                        changed = true;
                        continue;
                    }
                    // ENOBUFS: the kernel dropped news; something changed all the same.
                    if (n < 0 && errno == ENOBUFS) {
                        changed = true;
                        continue;
                    }
                    if (n < 0 && errno == EINTR) continue;
                    break;
                }
                if (changed && !stop.stop_requested()) callback();
            }
        });
    return true;
}

void NetlinkWatcher::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
    wake_.reset();
}

}  // namespace kestrava
