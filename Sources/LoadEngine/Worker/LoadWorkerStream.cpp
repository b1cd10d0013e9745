// The client side of the load stream on one connection: handshake, opening,
// admission, queries, downloads, uploads and the farewell.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/socket.h>
#include <sys/uio.h>

#include "LoadEngine/Core/LoadFiller.hpp"
#include "LoadEngine/Core/LoadSystem.hpp"
#include "LoadEngine/Types/LoadClassifier.hpp"
#include "LoadEngine/Types/LoadLimits.hpp"
#include "LoadEngine/Worker/LoadWorker.hpp"

namespace kestrava::load {

namespace {
constexpr std::size_t readBufferSize = 262'144;
constexpr std::int64_t flushBudget = 262'144;
using std::chrono::milliseconds;
constexpr int readsPerEvent = 4;
constexpr int unlimitedUploadFrames = 4;
}  // namespace

void LoadWorker::connectEvent(Connection& c, std::uint32_t events, UptimeInstant now) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(c.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0 && (events & (EPOLLHUP | EPOLLERR))) error = ECONNRESET;
    if (error != 0) {
        const auto outcome = connectOutcome(error);
        local_.counters.failures.increment(outcome.kind);
        fail(outcome.kind, outcome.detail, error, 0, now);
        release(c);
        if (outcome.limit) pauseAt(*outcome.limit, now);
        return;
    }
    if (events & EPOLLOUT) connected(c, now);
}

void LoadWorker::connected(Connection& c, UptimeInstant now) {
    ++local_.counters.established;
    sample(connectHistogram, now - c.startedAt);
    c.connectedAt = now;
    setPhase(c, Phase::awaitingAccept);
    c.deadline = now + acceptTimeout_;
    LoadOutItem opening;
    opening.putBytes(LoadWire::opening(std::span<const std::uint8_t, 16>(session_), c.id).data(),
                     LoadWire::openingSize);
    opening.counted = false;
    enqueue(c, opening, now);
    flush(c, now);
}

void LoadWorker::readable(Connection& c, std::uint32_t events, UptimeInstant now) {
    std::uint8_t* buffer = readBuffer_.get();
    for (int attempt = 0; attempt < readsPerEvent; ++attempt) {
        const ssize_t n = ::recv(c.fd.get(), buffer, readBufferSize, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            transferFailed(c, errno, now);
            return;
        }
        if (n == 0) {
            peerClosed(c, now);
            return;
        }
        c.lastReceiveAt = now;
        const auto count = static_cast<std::size_t>(n);
        switch (c.phase) {
        case Phase::awaitingAccept: {
            const auto admission = c.reader.admit(buffer, count);
            using Outcome = LoadStreamReader::Admission::Outcome;
            if (admission.outcome == Outcome::more) break;
            if (admission.outcome == Outcome::refused) {
                const auto kind =
                    admission.reason == LoadWire::full ? LoadFailureKind::probeLimit : LoadFailureKind::probeRefused;
                local_.counters.failures.increment(kind);
                fail(kind, LoadFailureDetail::none, 0, admission.reason, now);
                release(c);
                return;
            }
            if (admission.outcome == Outcome::violation) {
                protocolViolation(c, now);
                return;
            }
            if (!accepted(c, now)) return;
            const std::size_t rest = count - admission.consumed;
            if (rest > 0) {
                local_.counters.bytesReceived += rest;
                if (!parse(c, buffer + admission.consumed, rest, now)) return;
            }
            break;
        }
        case Phase::active:
            local_.counters.bytesReceived += count;
            if (!parse(c, buffer, count, now)) return;
            break;
        case Phase::connecting:
        case Phase::closing: break;
        }
        if (!holds(c) || count < readBufferSize) return;
    }
}

bool LoadWorker::accepted(Connection& c, UptimeInstant now) {
    ++local_.counters.accepted;
    sample(acceptHistogram, now - c.connectedAt);
    setPhase(c, Phase::active);
    c.lastReceiveAt = now;
    if (c.role == Role::pool) return applyTraffic(c, poolTraffic_, now, true);
    c.nextQueryAt = {};
    c.outstandingSeq = c.takeSeq();
    c.outstanding = true;
    c.outstandingIsCheck = false;
    c.outstandingPlanned = now;
    c.outstandingSentAt = now;
    enqueue(c,
            LoadOutItem::query(c.outstandingSeq, now, static_cast<std::uint32_t>(churnResponse_),
                               static_cast<std::uint16_t>(churnPad_)),
            now);
    return flush(c, now);
}

bool LoadWorker::parse(Connection& c, const std::uint8_t* bytes, std::size_t count, UptimeInstant now) {
    struct Sink {
        LoadWorker& worker;
        Connection& c;
        UptimeInstant now;
        bool onResponse(std::uint32_t) { return worker.messageDone(c, now); }
        bool onBlock() { return true; }
    } sink{*this, c, now};
    switch (c.reader.feed(bytes, count, sink)) {
    case LoadStreamReader::Result::more: return true;
    case LoadStreamReader::Result::stopped: return false;
    case LoadStreamReader::Result::violation: protocolViolation(c, now); return false;
    }
    return false;
}

void LoadWorker::protocolViolation(Connection& c, UptimeInstant now) {
    ++local_.counters.failures.other;
    fail(LoadFailureKind::other, LoadFailureDetail::protocolViolation, 0, 0, now);
    release(c);
}

bool LoadWorker::messageDone(Connection& c, UptimeInstant now) {
    if (!c.outstanding || c.reader.responseSeq != c.outstandingSeq) {
        protocolViolation(c, now);
        return false;
    }
    c.outstanding = false;
    ++local_.counters.responses;
    const Duration latency = now > c.outstandingPlanned ? now - c.outstandingPlanned : Duration::zero();
    sample(c.outstandingIsCheck ? checkHistogram : responseHistogram, latency);
    if (c.role == Role::pool) return maybeQuery(c, now, true);
    closeOnPurpose(c, now, milliseconds(500), false);
    return false;
}

void LoadWorker::peerClosed(Connection& c, UptimeInstant now) {
    const std::int32_t e = c.eofError;
    switch (c.phase) {
    case Phase::connecting: {
        const std::int32_t code = e == 0 ? ECONNREFUSED : e;
        const auto outcome = connectOutcome(code);
        local_.counters.failures.increment(outcome.kind);
        fail(outcome.kind, outcome.detail, code, 0, now);
        release(c);
        if (outcome.limit) pauseAt(*outcome.limit, now);
        return;
    }
    case Phase::awaitingAccept:
        if (c.reader.awaitingReason) {
            ++local_.counters.failures.probeRefused;
            fail(LoadFailureKind::probeRefused, LoadFailureDetail::none, 0, 0, now);
        } else if (e == ECONNRESET) {
            ++local_.counters.failures.other;
            fail(LoadFailureKind::other, LoadFailureDetail::earlyReset, ECONNRESET, 0, now);
        } else {
            ++local_.counters.failures.other;
            fail(LoadFailureKind::other, LoadFailureDetail::earlyClose, 0, 0, now);
        }
        break;
    case Phase::active:
        if (e == ECONNRESET) {
            ++local_.counters.failures.reset;
            fail(LoadFailureKind::reset, LoadFailureDetail::none, ECONNRESET, 0, now);
        } else {
            ++local_.counters.failures.closedByPeer;
            fail(LoadFailureKind::closedByPeer, LoadFailureDetail::none, 0, 0, now);
        }
        break;
    case Phase::closing: ++local_.counters.closedByApp; break;
    }
    release(c);
}

void LoadWorker::transferFailed(Connection& c, std::int32_t code, UptimeInstant now) {
    if (c.phase == Phase::closing) {
        ++local_.counters.closedByApp;
    } else if (c.phase == Phase::awaitingAccept && c.reader.awaitingReason) {
        // The probe refused and closed at once; the reason byte was lost with the reset.
        ++local_.counters.failures.probeRefused;
        fail(LoadFailureKind::probeRefused, LoadFailureDetail::none, 0, 0, now);
    } else {
        const auto outcome = LoadClassifier::transferFailure(code, c.phase == Phase::active);
        local_.counters.failures.increment(outcome.kind);
        fail(outcome.kind, outcome.detail, code, 0, now);
    }
    release(c);
}

Duration LoadWorker::downloadStall(std::uint32_t kbps, Duration stall) noexcept {
    if (kbps == 0) return stall;
    const double seconds = 262'144.0 / (static_cast<double>(kbps) * 125.0);
    return std::max(LoadSystem::nanoseconds(seconds), stall);
}

bool LoadWorker::applyTraffic(Connection& c, const LoadTraffic& traffic, UptimeInstant now, bool initial) {
    c.checkInterval = Duration::zero();
    c.requestInterval = Duration::zero();
    bool wantDownload = false;
    bool wantUpload = false;
    std::uint32_t rate = 0;
    double uploadRate = 0;
    if (const auto* hold = std::get_if<LoadTraffic::Hold>(&traffic.value)) {
        c.checkInterval = LoadSystem::nanoseconds(hold->checkSeconds);
    } else if (const auto* requests = std::get_if<LoadTraffic::Requests>(&traffic.value)) {
        c.requestInterval = LoadLimits::requestIntervalNanoseconds(requests->perSecond);
        c.requestPad = LoadLimits::requestBytes(requests->requestBytes);
        c.responseLength = LoadLimits::responseBytes(requests->responseBytes);
    } else if (const auto* stream = std::get_if<LoadTraffic::Stream>(&traffic.value)) {
        wantDownload = stream->direction != LoadStreamDirection::upload;
        wantUpload = stream->direction != LoadStreamDirection::download;
        rate = static_cast<std::uint32_t>(LoadLimits::kbps(stream->kbpsPerConnection));
        uploadRate = static_cast<double>(std::max<std::int64_t>(stream->kbpsPerConnection, 0)) * 125.0;
    }
    if (c.downloading && !wantDownload) {
        enqueue(c, LoadOutItem::single(LoadWire::halt), now);
        c.downloading = false;
    }
    if (wantDownload && (!c.downloading || c.downloadKbps != rate)) {
        enqueue(c, LoadOutItem::download(rate), now);
        c.downloading = true;
        c.downloadKbps = rate;
        c.downloadStall = downloadStall(rate, stallTimeout_);
        c.lastReceiveAt = now;
    }
    if (wantUpload) {
        if (!c.uploading) c.nextUploadAt = now;
        c.uploading = true;
        c.uploadRate = uploadRate;
        c.uploadPayload = uploadRate == 0
                              ? LoadWire::unlimitedUploadLength
                              : std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(uploadRate * 0.05)), 512,
                                                         LoadWire::unlimitedUploadLength);
    } else {
        c.uploading = false;
    }
    if (c.checkInterval != Duration::zero()) {
        const double u = initial ? 0.5 + 0.5 * random_.uniform() : random_.uniform();
        c.nextQueryAt = now + std::chrono::duration_cast<Duration>(c.checkInterval * u);
    } else if (c.requestInterval != Duration::zero()) {
        c.nextQueryAt = now + std::chrono::duration_cast<Duration>(c.requestInterval * random_.uniform());
    } else {
        c.nextQueryAt = {};
    }
    if (!flush(c, now)) return false;
    if (!maybeQuery(c, now, false)) return false;
    return pumpUpload(c, now);
}

bool LoadWorker::maybeQuery(Connection& c, UptimeInstant now, bool afterResponse) {
    if (c.phase != Phase::active || c.outstanding || c.nextQueryAt == UptimeInstant{} || c.nextQueryAt > now)
        return true;
    const UptimeInstant due = c.nextQueryAt;
    c.outstandingSeq = c.takeSeq();
    c.outstanding = true;
    c.outstandingSentAt = now;
    if (c.requestInterval != Duration::zero()) {
        c.nextQueryAt = due + c.requestInterval;
        c.outstandingIsCheck = false;
        c.outstandingPlanned = afterResponse ? due : now;
        enqueue(c,
                LoadOutItem::query(c.outstandingSeq, c.outstandingPlanned, static_cast<std::uint32_t>(c.responseLength),
                                   static_cast<std::uint16_t>(c.requestPad)),
                now);
    } else {
        c.nextQueryAt = now + c.checkInterval;
        c.outstandingIsCheck = true;
        c.outstandingPlanned = now;
        enqueue(c, LoadOutItem::query(c.outstandingSeq, now, 0, 0), now);
    }
    return flush(c, now);
}

bool LoadWorker::pumpUpload(Connection& c, UptimeInstant now) {
    if (c.phase != Phase::active || !c.uploading) return true;
    if (c.uploadRate > 0) {
        if (c.nextUploadAt + milliseconds(1'000) < now) c.nextUploadAt = now;
        while (!c.queued() && now >= c.nextUploadAt) {
            enqueue(c, LoadOutItem::upload(static_cast<std::uint32_t>(c.uploadPayload)), now);
            const double seconds = static_cast<double>(c.uploadPayload + 5) / c.uploadRate;
            c.nextUploadAt += std::max(Duration(1), LoadSystem::nanoseconds(seconds));
            if (!flush(c, now)) return false;
        }
        return true;
    }
    for (int i = 0; i < unlimitedUploadFrames && !c.queued(); ++i) {
        enqueue(c, LoadOutItem::upload(static_cast<std::uint32_t>(LoadWire::unlimitedUploadLength)), now);
        if (!flush(c, now)) return false;
    }
    return true;
}

void LoadWorker::enqueue(Connection& c, const LoadOutItem& item, UptimeInstant now) {
    if (!c.queued()) {
        c.lastSendAt = now;
        c.out.clear();
        c.outHead = 0;
        c.outOffset = 0;
    }
    c.out.push_back(item);
}

bool LoadWorker::flush(Connection& c, UptimeInstant now) {
    const std::uint8_t* filler = LoadFiller::shared().pointer();
    std::int64_t budget = flushBudget;
    while (c.queued() && budget > 0) {
        LoadOutItem& item = c.out[c.outHead];
        iovec parts[2];
        int count = 0;
        std::int64_t offset = c.outOffset;
        if (offset < item.headerLength) {
            const std::int64_t n = std::min(item.headerLength - offset, budget);
            parts[count++] = {const_cast<std::uint8_t*>(item.bytes()) + offset, static_cast<std::size_t>(n)};
            budget -= n;
            offset += n;
        }
        if (budget > 0 && offset >= item.headerLength && item.filler > 0) {
            const std::int64_t fillerDone = offset - item.headerLength;
            const std::int64_t fillerOffset = fillerDone % static_cast<std::int64_t>(LoadFiller::size);
            const std::int64_t n = std::min(
                {budget, item.filler - fillerDone, static_cast<std::int64_t>(LoadFiller::size) - fillerOffset});
            if (n > 0) {
                parts[count++] = {const_cast<std::uint8_t*>(filler) + fillerOffset, static_cast<std::size_t>(n)};
                budget -= n;
            }
        }
        if (count == 0) break;
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<std::size_t>(count);
        ssize_t written;
        do {
            written = ::sendmsg(c.fd.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (written < 0 && errno == EINTR);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            transferFailed(c, errno, now);
            return false;
        }
        if (written == 0) break;
        c.lastSendAt = now;
        if (item.counted) local_.counters.bytesSent += static_cast<std::uint64_t>(written);
        c.outOffset += written;
        if (c.outOffset >= item.size()) {
            if (!item.counted) c.preambleSent = true;
            ++c.outHead;
            c.outOffset = 0;
        }
    }
    if (!c.queued()) {
        c.out.clear();
        c.outHead = 0;
        c.outOffset = 0;
    }
    updateWriteInterest(c);
    return true;
}

void LoadWorker::updateWriteInterest(Connection& c) {
    bool wanted = false;
    switch (c.phase) {
    case Phase::connecting: wanted = true; break;
    case Phase::active: wanted = c.queued() || (c.uploading && c.uploadRate == 0); break;
    case Phase::awaitingAccept:
    case Phase::closing: wanted = c.queued(); break;
    }
    if (wanted == c.writeArmed || !queue_) return;
    const std::uint32_t events = EPOLLIN | EPOLLRDHUP | (wanted ? std::uint32_t{EPOLLOUT} : 0u);
    const int error = queue_->modify(c.fd.get(), events, c.userValue());
    c.writeArmed = error == 0 ? wanted : false;
}

}  // namespace kestrava::load
