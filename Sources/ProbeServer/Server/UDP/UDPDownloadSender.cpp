#include "ProbeServer/Server/UDP/UDPDownloadSender.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "ProbeServer/Protocol/UDPTestPacket.hpp"
#include "ProbeServer/Server/UDP/UDPSendSchedule.hpp"
#include "ProbeServer/Server/UDP/UDPService.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

namespace kestrava {

namespace {

bool stopping(const UDPDownloadSender::Job& job) noexcept {
    return (job.stop && job.stop->isSet()) || (job.serverStop && job.serverStop->isSet());
}

}  // namespace

bool UDPDownloadSender::isTransient(std::int32_t error) noexcept {
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

UDPDownloadSender::Outcome UDPDownloadSender::send(const Job& job) {
    Outcome outcome;
    if (!job.endpoint) return outcome;
    const std::size_t size = static_cast<std::size_t>(
        std::max<std::int64_t>(job.params.packetSize, static_cast<std::int64_t>(UDPTestPacket::headerSize)));
    std::vector<std::uint8_t> buffer(size, 0);
    UDPSendSchedule schedule = UDPSendSchedule::make(job.params, UptimeClock::now());

    for (std::int64_t i = 0; i < schedule.count && !stopping(job); ++i) {
        const UptimeInstant due = schedule.due(i);
        UDPSendSchedule::waitUntil(due);
        const UptimeInstant t = UptimeClock::now();
        if (t > schedule.hardEnd) break;
        schedule.noteSent(due, t);

        UDPTestPacket{job.token, static_cast<std::uint32_t>(outcome.sent), nanosecondsOf(t)}.writeHeader(buffer.data());
        std::int32_t error = job.endpoint->send(buffer, job.to, job.route);
        for (int resend = 0; error != 0 && isTransient(error) && resend < maxResends && !stopping(job); ++resend) {
            UDPSendSchedule::waitUntil(UptimeClock::now() + resendPause);
            error = job.endpoint->send(buffer, job.to, job.route);
        }
        if (error == 0) {
            ++outcome.sent;
            if (job.sent) job.sent->bytes.store(static_cast<std::uint64_t>(outcome.sent));
        } else if (job.serverStop && job.serverStop->isSet()) {
            // The probe's stop shut the socket: no refusal by the system.
            break;
        } else {
            ++outcome.failures;
            outcome.lastError = error;
            if (outcome.sent == 0 && outcome.failures >= failureLimit) break;
        }
    }
    return outcome;
}

void UDPDownloadSender::run(const Job& job) {
    const Outcome outcome = send(job);
    if (outcome.failures > 0) {
        if (job.refusedReplies) job.refusedReplies->fetch_add(static_cast<std::uint64_t>(outcome.failures));
        if (job.logger)
            job.logger->warning("UDP download: o Linux recusou " + std::to_string(outcome.failures) + " envios (" +
                                UDPService::errorText(outcome.lastError) +
                                "). Confira se o firewall deste computador (nftables ou iptables) libera o envio "
                                "para a rede.");
    }
    if (job.queue) job.queue->post(SessionEvent{SessionEvent::UDPSendDone{outcome.sent, job.run}});
}

}  // namespace kestrava
