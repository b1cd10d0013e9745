#include "SpeedTest/HTTP/TLSStream.hpp"

#include "SpeedTest/HTTP/NetworkFailure.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

namespace kestrava::detail {

namespace {

std::string libraryError() {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return {};
    const char* reason = ERR_reason_error_string(code);
    return TLSStream::handshakeFailureText(code, reason ? reason : "código " + std::to_string(ERR_GET_REASON(code)));
}

SSL_CTX* makeContext(bool verify) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A body framed until the server closes ends at the close, with or
    // without the TLS goodbye; length- and chunk-framed bodies are checked by
    // the parser, so a cut one is still caught.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(context, alpn, sizeof alpn);
    if (verify) {
        SSL_CTX_set_default_verify_paths(context);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    }
    return context;
}

// One context each for checked and trusting connections, made on first use
// (loading the CA store is the costly part) and kept for the process.
SSL_CTX* sharedContext(bool verify) {
    static SSL_CTX* const checked = makeContext(true);
    static SSL_CTX* const trusting = makeContext(false);
    return verify ? checked : trusting;
}

// The library's own socket layer writes with write(), which raises SIGPIPE
// when the server has gone; this one sends with MSG_NOSIGNAL.
int socketWrite(BIO* bio, const char* data, int size) {
    const int descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    const ssize_t sent = ::send(descriptor, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int socketRead(BIO* bio, char* buffer, int size) {
    const int descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    const ssize_t got = ::recv(descriptor, buffer, static_cast<std::size_t>(size), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

long socketControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int socketCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kestrava socket");
        if (m) {
            BIO_meth_set_write(m, socketWrite);
            BIO_meth_set_read(m, socketRead);
            BIO_meth_set_ctrl(m, socketControl);
            BIO_meth_set_create(m, socketCreate);
        }
        return m;
    }();
    return method;
}

bool isAddressLiteral(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

struct TLSStream::State {
    SSL* ssl = nullptr;
    bool verify = true;

    ~State() {
        if (ssl) SSL_free(ssl);
    }

    Result outcome(int returned) {
        Result result;
        const int error = SSL_get_error(ssl, returned);
        switch (error) {
        case SSL_ERROR_WANT_READ: result.want = Want::read; break;
        case SSL_ERROR_WANT_WRITE: result.want = Want::write; break;
        case SSL_ERROR_ZERO_RETURN: result.endOfStream = true; break;
        case SSL_ERROR_SYSCALL: {
            const int code = errno;
            const std::string text = libraryError();
            if (code != 0)
                result.systemError = code;
            else if (!text.empty())
                result.tlsError = text;
            else
                result.endOfStream = true;
            break;
        }
        default: {
            const long verified = SSL_get_verify_result(ssl);
            std::string text;
            if (verify && verified != X509_V_OK) {
                text = TLSStream::verifyFailureText(verified);
                ERR_clear_error();
            } else {
                text = libraryError();
            }
            result.tlsError = text.empty() ? "código " + std::to_string(error) : text;
            break;
        }
        }
        return result;
    }
};

TLSStream::TLSStream(int socket, const std::string& host, bool trustAnyCertificate)
    : state_(std::make_unique<State>()) {
    ERR_clear_error();
    state_->verify = !trustAnyCertificate;
    SSL_CTX* context = sharedContext(state_->verify);
    if (!context) throw NetworkFailure::tls(libraryError());
    state_->ssl = SSL_new(context);
    BIO_METHOD* method = socketMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!state_->ssl || !bio) {
        if (bio) BIO_free(bio);
        throw NetworkFailure::tls(libraryError());
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket)));
    SSL_set_bio(state_->ssl, bio, bio);  // the session owns it from here
    const bool literal = isAddressLiteral(host);
    // SNI carries names only; an address is checked against the certificate's addresses.
    if (!literal) SSL_set_tlsext_host_name(state_->ssl, host.c_str());
    if (state_->verify) {
        X509_VERIFY_PARAM* parameters = SSL_get0_param(state_->ssl);
        const int set = literal ? X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str())
                                : X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size());
        if (set != 1) throw NetworkFailure::tls(libraryError());
        X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    }
    SSL_set_connect_state(state_->ssl);
}

TLSStream::~TLSStream() = default;

TLSStream::Result TLSStream::handshake() {
    ERR_clear_error();
    errno = 0;
    const int returned = SSL_do_handshake(state_->ssl);
    if (returned == 1) return {};
    Result result = state_->outcome(returned);
    // A peer that closes during the handshake is a failed handshake.
    if (result.endOfStream) {
        result.endOfStream = false;
        result.systemError = ECONNRESET;
    }
    return result;
}

TLSStream::Result TLSStream::read(std::uint8_t* buffer, std::size_t capacity) {
    // One call gives one record (16 KiB at most): fill the caller's buffer
    // from as many as are there, and leave what stopped us for the next call.
    std::size_t total = 0;
    while (total < capacity) {
        ERR_clear_error();
        errno = 0;
        std::size_t got = 0;
        const int returned = SSL_read_ex(state_->ssl, buffer + total, capacity - total, &got);
        if (returned == 1) {
            total += got;
            continue;
        }
        if (total > 0) {
            ERR_clear_error();
            break;
        }
        return state_->outcome(returned);
    }
    return Result{static_cast<std::int64_t>(total)};
}

TLSStream::Result TLSStream::write(const std::uint8_t* data, std::size_t size) {
    ERR_clear_error();
    errno = 0;
    std::size_t put = 0;
    const int returned = SSL_write_ex(state_->ssl, data, size, &put);
    if (returned == 1) return Result{static_cast<std::int64_t>(put)};
    return state_->outcome(returned);
}

bool TLSStream::hasPending() const { return SSL_pending(state_->ssl) > 0; }

std::string TLSStream::verifyFailureText(long verifyResult) {
    switch (verifyResult) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return "certificado autoassinado";
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return "certificado autoassinado na cadeia";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY: return "o emissor do certificado não é conhecido";
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return "não foi possível conferir a assinatura do certificado";
    case X509_V_ERR_CERT_HAS_EXPIRED: return "o certificado expirou";
    case X509_V_ERR_CERT_NOT_YET_VALID: return "o certificado ainda não é válido";
    case X509_V_ERR_CERT_REVOKED: return "o certificado foi revogado";
    case X509_V_ERR_CERT_UNTRUSTED: return "o certificado não é confiável";
    case X509_V_ERR_HOSTNAME_MISMATCH: return "o certificado não vale para este nome";
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return "o certificado não vale para este endereço IP";
    default: return X509_verify_cert_error_string(verifyResult);
    }
}

std::string TLSStream::handshakeFailureText(unsigned long errorCode, const std::string& libraryText) {
    if (ERR_GET_LIB(errorCode) != ERR_LIB_SSL) return libraryText;
    switch (ERR_GET_REASON(errorCode)) {
    case SSL_R_WRONG_VERSION_NUMBER: return "a porta não respondeu em TLS";
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION: return "o servidor não aceita TLS 1.2 ou mais novo";
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE: return "o servidor recusou a negociação";
    default: return libraryText;
    }
}

}  // namespace kestrava::detail
