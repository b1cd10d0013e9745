#include "ProbeMenuBar/Permissions/InstanceChannel.hpp"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrava {

namespace {

bool addressOf(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool waitFor(int fd, short events, std::chrono::milliseconds limit) {
    pollfd p{fd, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & events);
}

}  // namespace

std::filesystem::path InstanceChannel::pathBeside(const std::filesystem::path& lock) {
    std::filesystem::path path = lock;
    path.replace_extension(".socket");
    return path;
}

InstanceChannel::InstanceChannel(std::filesystem::path path) : path_(std::move(path)) {}

InstanceChannel::~InstanceChannel() {
    if (listener_) ::unlink(path_.c_str());
}

bool InstanceChannel::listen() {
    if (listener_) return true;
    sockaddr_un address{};
    if (!addressOf(path_, address)) return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    // Whoever holds the lock owns this name; what lies there is a leftover.
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path_.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    ::chmod(path_.c_str(), 0600);
    if (::listen(fd.get(), 8) != 0) {
        ::unlink(path_.c_str());
        return false;
    }
    listener_ = std::move(fd);
    return true;
}

std::vector<std::string> InstanceChannel::takeRequests() {
    std::vector<std::string> requests;
    if (!listener_) return requests;
    for (int taken = 0; taken < 16; ++taken) {
        UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peer) break;
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            credentials.uid != ::getuid())
            continue;
        std::string line;
        char buffer[64];
        // A second copy writes its line at once; a silent peer is dropped.
        while (line.size() < sizeof buffer && waitFor(peer.get(), POLLIN, std::chrono::milliseconds{200})) {
            const ssize_t n = ::read(peer.get(), buffer, sizeof buffer - line.size());
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
            if (line.find('\n') != std::string::npos) break;
        }
        if (auto end = line.find('\n'); end != std::string::npos)
            line.resize(end);
        else if (line.size() >= sizeof buffer)
            continue;
        if (!line.empty()) requests.push_back(line);
    }
    return requests;
}

bool InstanceChannel::tell(const std::filesystem::path& path, const std::string& request,
                           std::chrono::milliseconds limit) {
    sockaddr_un address{};
    if (!addressOf(path, address) || request.find('\n') != std::string::npos) return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return false;
        if (!waitFor(fd.get(), POLLOUT, limit)) return false;
    }
    const std::string line = request + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(fd.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd.get(), POLLOUT, limit)) continue;
        return false;
    }
    return true;
}

}  // namespace kestrava
