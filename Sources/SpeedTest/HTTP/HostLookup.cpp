#include "SpeedTest/HTTP/HostLookup.hpp"

#include "Platform/UptimeClock.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <netdb.h>

namespace kestrava::detail {

namespace {

// Shared by the waiting caller and the resolver's completion; whichever
// is the last to let go frees it.
struct PendingLookup {
    std::string name;
    addrinfo hints{};
    gaicb request{};
    sigevent notification{};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;

    ~PendingLookup() {
        if (request.ar_result) freeaddrinfo(request.ar_result);
    }

    static void completed(sigval value) {
        auto* lookup = static_cast<PendingLookup*>(value.sival_ptr);
        bool release;
        {
            std::lock_guard lock(lookup->mutex);
            lookup->finished = true;
            release = lookup->abandoned;
            // Notified under the lock: the caller frees the lookup only after
            // it has seen `finished` under this same lock.
            if (!release) lookup->done.notify_all();
        }
        if (release) delete lookup;
    }
};

}  // namespace

HostLookup::Result HostLookup::resolve(const std::string& host, std::uint16_t port, std::uint64_t deadlineNs,
                                       const std::function<bool()>& cancelled) {
    Result result;
    sockaddr_in literal{};
    literal.sin_family = AF_INET;
    literal.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &literal.sin_addr) == 1) {
        result.outcome = Outcome::found;
        result.addresses.push_back(literal);
        return result;
    }
    if (host.empty() || host.find('\0') != std::string::npos) return result;

    auto* lookup = new PendingLookup;
    lookup->name = host;
    lookup->hints.ai_family = AF_INET;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_request = &lookup->hints;
    lookup->notification.sigev_notify = SIGEV_THREAD;
    lookup->notification.sigev_notify_function = &PendingLookup::completed;
    lookup->notification.sigev_value.sival_ptr = lookup;
    gaicb* list[] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, &lookup->notification) != 0) {
        delete lookup;
        return result;
    }

    std::unique_lock lock(lookup->mutex);
    while (!lookup->finished) {
        if (cancelled()) {
            result.outcome = Outcome::cancelled;
            break;
        }
        const std::uint64_t now = uptimeNanoseconds();
        if (now >= deadlineNs) {
            result.outcome = Outcome::timedOut;
            break;
        }
        const auto slice = std::min<std::uint64_t>(deadlineNs - now, 50'000'000);
        lookup->done.wait_for(lock, std::chrono::nanoseconds(slice));
    }
    if (!lookup->finished) {
        lookup->abandoned = true;  // the completion frees it
        return result;
    }
    lock.unlock();
    if (gai_error(&lookup->request) == 0) {
        for (const addrinfo* entry = lookup->request.ar_result; entry; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
            sockaddr_in address{};
            std::memcpy(&address, entry->ai_addr, sizeof address);
            address.sin_port = htons(port);
            result.addresses.push_back(address);
        }
    }
    result.outcome = result.addresses.empty() ? Outcome::failed : Outcome::found;
    delete lookup;
    return result;
}

}  // namespace kestrava::detail
