#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kestrava::detail {

// TLS on top of one connected non-blocking TCP socket: TLS 1.2 at least,
// ALPN "http/1.1", SNI for host names, and the server's certificate checked
// against the system's CA store and the host (name or address) unless
// trustAnyCertificate. The socket stays owned by the caller. The only file of
// the program that speaks to the TLS library.
class TLSStream {
public:
    enum class Want { nothing, read, write };

    struct Result {
        std::int64_t bytes = 0;     // moved by read or write
        Want want = Want::nothing;  // wait for this before trying again
        bool endOfStream = false;   // the peer closed (read only)
        int systemError = 0;        // an errno of the socket underneath
        std::string tlsError;       // the TLS library's text for a TLS failure
    };

    // Throws NetworkFailure (tls) when the library cannot set the session up.
    TLSStream(int socket, const std::string& host, bool trustAnyCertificate);
    ~TLSStream();
    TLSStream(const TLSStream&) = delete;
    TLSStream& operator=(const TLSStream&) = delete;

    // One step of the handshake: want nothing once it is done.
    Result handshake();
    Result read(std::uint8_t* buffer, std::size_t capacity);
    Result write(const std::uint8_t* data, std::size_t size);
    // Decrypted bytes held inside, readable without waiting for the socket.
    bool hasPending() const;

    // The user's text for a refused certificate (the library's verify result)
    // and for a failed handshake (the library's packed error code): Portuguese
    // for the common ones, the library's own English text otherwise. Reason
    // numbers are per library, so only the TLS layer's own are translated.
    static std::string verifyFailureText(long verifyResult);
    static std::string handshakeFailureText(unsigned long errorCode, const std::string& libraryText);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrava::detail
