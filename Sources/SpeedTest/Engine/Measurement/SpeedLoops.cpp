#include "SpeedTest/Engine/Measurement/SpeedLoops.hpp"

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"

#include <cmath>
#include <memory>
#include <string>

namespace kestrava {

namespace {

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isSuccess(std::int64_t status) { return status >= 200 && status <= 299; }

// Cancels and forgets the loop's connection, if it has one.
void drop(std::unique_ptr<HTTPConnection>& connection) {
    if (!connection) return;
    connection->cancel();
    connection.reset();
}

}  // namespace

HTTPConnection::Options SpeedLoops::workerOptions() {
    HTTPConnection::Options options;
    options.noDelay = false;
    options.connectTimeout = 9;
    options.stallTimeout = 9;
    options.requestTimeout = 60;
    options.maxReceiveLength = 1'048'576;
    options.uploadBlocksInFlight = 4;
    return options;
}

HTTPConnection::Options SpeedLoops::probeOptions() {
    HTTPConnection::Options options = workerOptions();
    options.noDelay = true;
    return options;
}

std::string SpeedLoops::statusFailureText(std::int64_t status) {
    // The server's own reason phrase is English (or anything it likes): the
    // code is what counts, with our words for the common ones.
    const char* meaning = nullptr;
    switch (status) {
    case 400: meaning = "pedido inválido"; break;
    case 401: meaning = "exige autenticação"; break;
    case 403: meaning = "acesso negado"; break;
    case 404: meaning = "endereço não encontrado"; break;
    case 405: meaning = "método não aceito"; break;
    case 408: meaning = "o pedido demorou demais"; break;
    case 413: meaning = "envio grande demais"; break;
    case 429: meaning = "pedidos demais"; break;
    case 500: meaning = "erro interno do servidor"; break;
    case 501: meaning = "não implementado"; break;
    case 502: meaning = "resposta inválida de outro servidor"; break;
    case 503: meaning = "serviço indisponível"; break;
    case 504: meaning = "outro servidor não respondeu a tempo"; break;
    default: break;
    }
    std::string text = "O servidor respondeu " + std::to_string(status);
    if (meaning) text += std::string(" (") + meaning + ")";
    return text;
}

void SpeedLoops::worker(const HTTPEndpoint& endpoint, const NetworkRoute& route, WorkerHealth& health,
                        ActivityClock& activity, const std::function<HTTPRequest()>& request, ByteCounter* download,
                        ByteCounter* upload, const std::function<void()>& completed, std::stop_token stop) {
    health.enter();
    struct Leave {
        WorkerHealth& health;
        ~Leave() { health.leave(); }
    } leave{health};
    if (stop.stop_requested()) return;

    int failures = 0;
    std::unique_ptr<HTTPConnection> connection;
    // True when the worker should open a new connection and go on.
    auto failed = [&](std::exception_ptr error) {
        drop(connection);
        if (stop.stop_requested() || isCancellation(error)) return false;
        health.record(error);
        if (failures >= 2) return false;
        if (!sleepUnlessStopped(workerRetryPause, stop)) return false;
        ++failures;
        return true;
    };

    for (;;) {
        connection = std::make_unique<HTTPConnection>(endpoint, route, workerOptions());
        try {
            connection->connect(stop);
        } catch (...) {
            if (failed(std::current_exception())) continue;
            return;
        }
        bool reconnect = false;
        while (!reconnect) {
            HTTPConnection::Response response;
            activity.begin(UptimeClock::now());
            try {
                const HTTPRequest next = request();
                response = connection->perform(next, download, upload, 0, {}, stop);
            } catch (...) {
                activity.end(UptimeClock::now());
                if (failed(std::current_exception())) {
                    reconnect = true;
                    continue;
                }
                return;
            }
            activity.end(UptimeClock::now());
            if (!isSuccess(response.head.status)) {
                const auto failure = NetworkFailure::other(statusFailureText(response.head.status));
                if (failed(std::make_exception_ptr(failure))) {
                    reconnect = true;
                    continue;
                }
                return;
            }
            if (completed) completed();
            failures = 0;
            if (!response.reusable) {
                drop(connection);
                if (stop.stop_requested()) return;
                reconnect = true;
            } else if (stop.stop_requested()) {
                drop(connection);
                return;
            }
        }
    }
}

void SpeedLoops::probe(const HTTPEndpoint& endpoint, const NetworkRoute& route, int index, LatencyCollector& collector,
                       double interval, const std::function<HTTPRequest()>& request, std::stop_token stop) {
    if (stop.stop_requested()) return;
    int failures = 0;
    std::unique_ptr<HTTPConnection> connection;
    // True when the probe should open a new connection and go on.
    auto failed = [&](std::exception_ptr error) {
        drop(connection);
        if (stop.stop_requested() || isCancellation(error)) return false;
        if (failures >= 4) return false;
        if (!sleepUnlessStopped(probeRetryPause, stop)) return false;
        ++failures;
        return true;
    };

    for (;;) {
        if (!connection) {
            connection = std::make_unique<HTTPConnection>(endpoint, route, probeOptions());
            try {
                connection->connect(stop);
            } catch (...) {
                if (failed(std::current_exception())) continue;
                return;
            }
        }
        HTTPConnection::Response response;
        try {
            const HTTPRequest next = request();
            response = connection->perform(next, nullptr, nullptr, 0, {}, stop);
        } catch (...) {
            if (failed(std::current_exception())) continue;
            return;
        }
        std::optional<double> sampleMs;
        if (response.firstByteAt) {
            const UptimeInstant first = *response.firstByteAt;
            const double ms = first > response.sentAt ? millisecondsOf(first - response.sentAt) : 0.0;
            if (isSuccess(response.head.status)) collector.add(ms, index);
            sampleMs = ms;
        }
        if (!response.reusable) drop(connection);

        double wait = interval * 1000 - sampleMs.value_or(0);
        if (wait > 0) {
            if (wait > longestProbeWaitMs) wait = longestProbeWaitMs;
            const auto whole = std::chrono::milliseconds(static_cast<std::int64_t>(std::trunc(wait)));
            if (!sleepUnlessStopped(whole, stop)) {
                drop(connection);
                return;
            }
        }
        if (stop.stop_requested()) {
            drop(connection);
            return;
        }
        failures = 0;
    }
}

}  // namespace kestrava
