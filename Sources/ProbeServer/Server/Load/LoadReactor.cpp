#include "ProbeServer/Server/Load/LoadReactor.hpp"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "ProbeServer/Engine/Reactor/ReactorLoop.hpp"
#include "ProbeServer/Engine/Sockets/BSDSocket.hpp"
#include "ProbeServer/Protocol/LoadAddressPolicy.hpp"
#include "ProbeServer/Protocol/LoadHello.hpp"
#include "ProbeServer/Server/Load/LoadRun.hpp"
#include "ProbeServer/Server/ServerCore.hpp"

namespace kestrava::detail {

namespace {

// What the parser's messages do to a connection.
struct StreamSink {
    LoadConnection& conn;
    UptimeInstant now;
    bool pauseReading = false;

    void onDownload(std::uint32_t kbps) { conn.setRate(kbps, now); }
    void onRequest(std::uint32_t seq, std::uint64_t sentNs, std::uint32_t length) {
        conn.responses.push_back({seq, sentNs, length});
        if (conn.readEnabled && conn.waitingResponses() >= LoadConnection::readPauseAt) pauseReading = true;
    }
    void onHalt() { conn.halt(); }
    void onGoodbye() { conn.goodbye = true; }
};

}  // namespace

LoadReactor::LoadReactor(ReactorLoop& loop, ServerCore& core)
    : loop_(loop), core_(core), readBuffer_(loop.readBuffer()), block_(loop.block()) {}

LoadReactor::~LoadReactor() { shutdown(); }

// ---------------------------------------------------------------- admission

void LoadReactor::admit(PendingSocket socket) {
    const auto hello = LoadHello::parse(ByteView(socket.bytes.data() + PendingSocket::preambleLength,
                                                 PendingSocket::loadLength - PendingSocket::preambleLength));
    std::shared_ptr<LoadRun> run;
    if (hello) {
        run = core_.loadRun.with([&](const auto& active) -> std::shared_ptr<LoadRun> {
            if (!active || !active->run) return nullptr;
            const auto& candidate = active->run;
            if (!(candidate->session == hello->session) || candidate->ended.load()) return nullptr;
            return candidate;
        });
    }
    if (!LoadAddressPolicy::allows(socket.peer)) {
        if (run) run->rejected.fetch_add(1);
        refuse(socket, LoadRefusal::forbidden);
        return;
    }
    if (!run) {
        refuse(socket, LoadRefusal::noRun);
        return;
    }
    if (!run->takePlace()) {
        run->rejected.fetch_add(1);
        refuse(socket, LoadRefusal::full);
        return;
    }
    if (run->ended.load()) {
        run->givePlace();
        refuse(socket, LoadRefusal::noRun);
        return;
    }
    const std::uint8_t admitted = LoadWire::admitted;
    ssize_t sent;
    do {
        sent = ::send(socket.fd.get(), &admitted, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent != 1) {
        run->givePlace();
        BSDSocket::setAbortiveClose(socket.fd.get());
        return;
    }
    run->accepted.fetch_add(1);
    const int fd = socket.fd.get();
    SocketSupport::setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    BSDSocket::setKeepalive(fd, 15, 5, 3);
    loads_[fd] = std::make_unique<LoadConnection>(std::move(socket.fd), socket.id, std::move(run));
}

void LoadReactor::refuse(const PendingSocket& socket, LoadRefusal reason) {
    const auto reply = LoadWire::refusal(reason);
    (void)::send(socket.fd.get(), reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    const std::string motive = std::to_string(static_cast<int>(reason));
    core_.logRepeated(socket.peer.description() + " carga recusada " + motive,
                      "Conexão de carga de " + socket.peer.description() + " recusada (motivo " + motive + ")");
}

// ---------------------------------------------------------------- events

bool LoadReactor::handle(int fd, std::uint64_t tag, std::uint32_t events) {
    auto it = loads_.find(fd);
    if (it == loads_.end() || !ReactorLoop::tagMatches(tag, it->second->id)) return false;
    LoadConnection& conn = *it->second;
    const bool readable = (events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) != 0;
    if (readable && !receive(conn)) return true;
    if ((events & EPOLLOUT) && conn.writeEnabled) (void)writeLoad(conn);
    return true;
}

bool LoadReactor::receive(LoadConnection& conn) {
    for (std::size_t round = 0; round < readsPerEvent;) {
        const ssize_t n = ::recv(conn.fd, readBuffer_.data(), readBuffer_.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            (closedByClient(conn) ? conn.run->closedByClient : conn.run->dropped).fetch_add(1);
            close(conn);
            return false;
        }
        conn.run->rxBytes.fetch_add(static_cast<std::uint64_t>(n));
        if (!consume(conn, static_cast<std::size_t>(n))) {
            conn.run->dropped.fetch_add(1);
            close(conn);
            return false;
        }
        ++round;
        if (!conn.readEnabled || static_cast<std::size_t>(n) < readBuffer_.size()) break;
    }
    if (!conn.writeEnabled && (conn.waitingResponses() > 0 || conn.downloading)) return writeLoad(conn);
    return true;
}

bool LoadReactor::consume(LoadConnection& conn, std::size_t count) {
    StreamSink sink{conn, UptimeClock::now()};
    const auto failure = conn.parser.feed(readBuffer_.data(), count, sink);
    if (failure) {
        core_.logDebug("Conexão de carga " + std::to_string(conn.id) + ": mensagem inválida (" +
                       failure->description() + "); fechada");
        return false;
    }
    if (sink.pauseReading) setRead(conn, false);
    return true;
}

// ---------------------------------------------------------------- writing

bool LoadReactor::prepareNext(LoadConnection& conn, UptimeInstant now) {
    if (conn.waitingResponses() > 0) {
        const LoadConnection::PendingResponse response = conn.responses[conn.responseHead++];
        if (conn.responseHead == conn.responses.size()) {
            conn.responses.clear();
            conn.responseHead = 0;
        } else if (conn.responseHead > 64 && conn.responseHead * 2 > conn.responses.size()) {
            conn.responses.erase(conn.responses.begin(),
                                 conn.responses.begin() + static_cast<std::ptrdiff_t>(conn.responseHead));
            conn.responseHead = 0;
        }
        conn.header = LoadWire::responseHeader(response.seq, response.sentNs, response.length);
        conn.headerLength = LoadWire::responseHeaderSize;
        conn.dataLength = response.length;
        conn.writingResponse = true;
    } else if (!conn.downloading) {
        return false;
    } else if (conn.unlimited) {
        const auto header = LoadWire::blockHeader(LoadWire::unlimitedBlockLength);
        std::copy(header.begin(), header.end(), conn.header.begin());
        conn.headerLength = LoadWire::blockHeaderSize;
        conn.dataLength = LoadWire::unlimitedBlockLength;
        conn.writingResponse = false;
    } else {
        conn.refill(now);
        if (conn.tokens < conn.blockCost()) return false;
        conn.tokens -= conn.blockCost();
        const auto header = LoadWire::blockHeader(static_cast<std::uint32_t>(conn.blockLength));
        std::copy(header.begin(), header.end(), conn.header.begin());
        conn.headerLength = LoadWire::blockHeaderSize;
        conn.dataLength = conn.blockLength;
        conn.writingResponse = false;
    }
    conn.writing = true;
    conn.headerSent = 0;
    conn.dataSent = 0;
    return true;
}

std::int64_t LoadReactor::writeCurrent(LoadConnection& conn, std::size_t limit) {
    iovec vectors[2];
    int count = 0;
    const std::size_t headerRest = conn.headerLength - conn.headerSent;
    if (headerRest > 0) vectors[count++] = {conn.header.data() + conn.headerSent, headerRest};
    const std::size_t dataRest = conn.dataLength - conn.dataSent;
    if (dataRest > 0) {
        const std::size_t offset = conn.dataSent % block_.size();
        const std::size_t room = limit > headerRest ? limit - headerRest : 1;
        const std::size_t piece = std::max<std::size_t>(1, std::min({block_.size() - offset, dataRest, room}));
        vectors[count++] = {const_cast<std::uint8_t*>(block_.data() + offset), piece};
    }
    if (count == 0) return 0;
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n;
    do {
        n = ::sendmsg(conn.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) ? 0 : -1;
    const std::size_t written = static_cast<std::size_t>(n);
    const std::size_t toHeader = std::min(written, headerRest);
    conn.headerSent += toHeader;
    conn.dataSent += written - toHeader;
    return static_cast<std::int64_t>(written);
}

bool LoadReactor::writeLoad(LoadConnection& conn) {
    const UptimeInstant now = UptimeClock::now();
    std::size_t budget = writeBudget;
    for (;;) {
        if (!conn.writing && !prepareNext(conn, now)) {
            if (conn.writeEnabled) setWrite(conn, false);
            if (conn.downloading && !conn.unlimited) scheduleWake(conn, now);
            return true;
        }
        const std::int64_t n = writeCurrent(conn, budget);
        if (n < 0) {
            // The client may have said goodbye just before it went away.
            for (std::size_t i = 0; i < drainReadsAfterFailedWrite && !conn.goodbye; ++i) {
                const ssize_t r = ::recv(conn.fd, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
                if (r <= 0) break;
                conn.run->rxBytes.fetch_add(static_cast<std::uint64_t>(r));
                StreamSink sink{conn, now};
                if (conn.parser.feed(readBuffer_.data(), static_cast<std::size_t>(r), sink)) break;
            }
            (closedByClient(conn) ? conn.run->closedByClient : conn.run->dropped).fetch_add(1);
            close(conn);
            return false;
        }
        if (n == 0) {
            setWrite(conn, true);
            return true;
        }
        conn.run->txBytes.fetch_add(static_cast<std::uint64_t>(n));
        if (conn.headerSent == conn.headerLength && conn.dataSent == conn.dataLength) {
            conn.writing = false;
            if (conn.writingResponse) {
                conn.run->requests.fetch_add(1);
                if (!conn.readEnabled && conn.waitingResponses() <= LoadConnection::readResumeAt) setRead(conn, true);
            }
        }
        const auto spent = static_cast<std::size_t>(n);
        if (spent >= budget) {
            setWrite(conn, true);
            return true;
        }
        budget -= spent;
    }
}

void LoadReactor::setRead(LoadConnection& conn, bool on) {
    if (conn.readEnabled == on) return;
    conn.readEnabled = on;
    updateInterest(conn);
}

void LoadReactor::setWrite(LoadConnection& conn, bool on) {
    if (conn.writeEnabled == on) return;
    conn.writeEnabled = on;
    updateInterest(conn);
}

void LoadReactor::updateInterest(LoadConnection& conn) {
    const std::uint32_t events = (conn.readEnabled ? EPOLLIN : 0u) | (conn.writeEnabled ? EPOLLOUT : 0u);
    (void)loop_.epoll().modify(conn.fd, events, ReactorLoop::tag(conn.fd, conn.id));
}

// ---------------------------------------------------------------- pacing

void LoadReactor::scheduleWake(LoadConnection& conn, UptimeInstant now) {
    const UptimeInstant at = conn.nextBlockAt(now);
    if (!conn.wakeAt || *conn.wakeAt > at) {
        conn.wakeAt = at;
        wakes_.push({at, conn.fd, conn.id});
    }
}

void LoadReactor::fireWakes(UptimeInstant now) {
    while (auto entry = wakes_.popDue(now)) {
        auto it = loads_.find(entry->fd);
        if (it == loads_.end()) continue;
        LoadConnection& conn = *it->second;
        if (conn.id != entry->id || conn.wakeAt != entry->at) continue;
        conn.wakeAt.reset();
        if (!conn.writeEnabled) (void)writeLoad(conn);
    }
}

// ---------------------------------------------------------------- closing

bool LoadReactor::closedByClient(const LoadConnection& conn) noexcept {
    // After its farewell, or once its client has ended the run, a connection's
    // end is the client's doing; otherwise the peer went away.
    return conn.goodbye || conn.run->ended.load();
}

void LoadReactor::close(LoadConnection& conn) {
    const int fd = conn.fd;
    std::shared_ptr<LoadRun> run = std::move(conn.run);
    BSDSocket::setAbortiveClose(fd);
    loads_.erase(fd);  // closes it
    run->givePlace();
}

void LoadReactor::closeRun(std::uint64_t runID) {
    std::vector<int> closing;
    for (const auto& [fd, conn] : loads_)
        if (conn->run->id == runID) closing.push_back(fd);
    for (const int fd : closing) close(*loads_.at(fd));
    if (loads_.empty()) wakes_.clear();
}

void LoadReactor::shutdown() {
    while (!loads_.empty()) close(*loads_.begin()->second);
    wakes_.clear();
}

}  // namespace kestrava::detail
