#pragma once
#include "Platform/UniqueFd.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/HTTP/HTTPEndpoint.hpp"
#include "SpeedTest/HTTP/HTTPRequest.hpp"
#include "SpeedTest/HTTP/HTTPResponseHead.hpp"
#include "SpeedTest/HTTP/NetworkRoute.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kestrava {

class ByteCounter;
namespace detail {
class TLSStream;
}

// One TCP connection (TLS when the endpoint asks), tied to the route's
// interface, carrying HTTP/1.1 exchanges one after another. Calls block the
// calling thread; a stop request on the token they are given, or cancel()
// from any thread, ends them at once with CancellationError. Every failure is
// a NetworkFailure (or CancellationError) and finishes the connection: later
// calls throw the same error, and the owner makes a new connection. The
// owner destroys it only once no call is under way.
class HTTPConnection {
public:
    struct Options {
        bool noDelay = false;
        double connectTimeout = 9;                  // seconds, rounded up to whole seconds (at least 1)
        double stallTimeout = 9;                    // longest time an exchange may go without progress
        double requestTimeout = 60;                 // longest time one exchange may take
        std::int64_t maxReceiveLength = 1'048'576;  // largest block read at once
        // Upload blocks queued at once on the platform this was first written
        // for; here the socket's send buffer does the queueing, and bodies are
        // always sent straight from the shared block.
        std::int64_t uploadBlocksInFlight = 4;
    };

    struct Response {
        HTTPResponseHead head;
        std::vector<std::uint8_t> body;  // at most the exchange's collect limit
        std::int64_t bodyBytes = 0;      // every body byte received
        std::int64_t bodyBytesSent = 0;
        UptimeInstant sentAt{};                    // request head handed to the network
        std::optional<UptimeInstant> firstByteAt;  // first response bytes
        UptimeInstant completedAt{};
        bool reusable = false;  // the connection stays open for another exchange

        // The body as UTF-8, ill-formed sequences replaced.
        std::string text() const;
    };

    HTTPConnection(HTTPEndpoint endpoint, NetworkRoute route, Options options);
    ~HTTPConnection();
    HTTPConnection(const HTTPConnection&) = delete;
    HTTPConnection& operator=(const HTTPConnection&) = delete;

    // Returns once the connection (and its TLS session) is ready; at once when
    // it already is. Throws busy while another connect is under way.
    void connect(std::stop_token stop = {});

    // One exchange: sends the head and bodyLength bytes cut from the upload
    // block, reads the response, adds body bytes to the counters as they move
    // (either may be null) and keeps the first collectLimit body bytes.
    // onFirstByte runs on this thread when the first response bytes arrive.
    // Throws notConnected before connect, busy while another runs.
    Response perform(const HTTPRequest& request, ByteCounter* download, ByteCounter* upload, std::int64_t collectLimit,
                     const std::function<void()>& onFirstByte = {}, std::stop_token stop = {});

    // Ready, not finished and no exchange under way.
    bool isReusable() const;

    // Finishes the connection from any thread; a call under way ends with
    // CancellationError.
    void cancel();

    const HTTPEndpoint& endpoint() const noexcept { return endpoint_; }
    const std::string& targetLabel() const noexcept { return targetLabel_; }

private:
    struct Exchange;
    enum class Wait { ready, woken, timedOut };

    void openTransport(UptimeInstant deadline);
    void handshake(UptimeInstant deadline);
    Wait waitFor(short events, UptimeInstant deadline, short& revents);
    void closeTransportLocked() noexcept;
    [[noreturn]] void failLocked(std::exception_ptr error);
    void ensureNotCancelled();

    void sendStep(Exchange& x);
    void receiveStep(Exchange& x, int maxBlocks);
    void handleReceived(Exchange& x, const std::uint8_t* data, std::size_t size);
    void handleEndOfStream(Exchange& x);
    void handleReceiveError(Exchange& x, int code);
    void evaluateComplete(Exchange& x);
    Response finish(Exchange& x);

    HTTPEndpoint endpoint_;
    NetworkRoute route_;
    Options options_;
    std::string targetLabel_;

    mutable std::mutex mutex_;  // the fields below up to operating_, and closing the transport
    std::exception_ptr closedError_;
    bool started_ = false;
    bool ready_ = false;
    bool operating_ = false;  // a connect or perform owns the transport now
    std::atomic<bool> cancelled_{false};
    UniqueFd socket_;
    UniqueFd wake_;  // written by cancel() to end a wait at once

    std::unique_ptr<detail::TLSStream> tls_;
    std::vector<std::uint8_t> leftover_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace kestrava
