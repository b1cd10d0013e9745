#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

namespace kestrava::testing {

// Certificates made when the tests start: a test authority that the client
// trusts (SSL_CERT_FILE points at it before any TLS context exists), a server
// certificate it signed for the name "localhost" only, and a self-signed
// certificate nobody trusts.
struct TestCertificates {
    std::string authority;
    std::string serverCertificate, serverKey;
    std::string selfSignedCertificate, selfSignedKey;

    static const TestCertificates& shared();
};

// The server end of a TLS session over an accepted, blocking socket.
class TLSServerSession {
public:
    TLSServerSession(int socket, const std::string& certificate, const std::string& key);
    ~TLSServerSession();
    bool accept();
    ssize_t read(void* buffer, std::size_t size);
    ssize_t write(const void* data, std::size_t size);
    // The protocol the client asked for by ALPN, as the server chose it.
    std::string negotiatedProtocol() const;
    // The host name the client sent by SNI ("" when none).
    std::string serverName() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrava::testing
