// The tests' own TLS server side; the program's TLS lives in SpeedTest/HTTP/TLSStream.cpp.
#include "SpeedTest/HTTP/TestTLS.hpp"

#include "Support/TempFolder.hpp"

#include <cstdio>
#include <cstdlib>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace kestrava::testing {

namespace {

EVP_PKEY* makeKey() { return EVP_EC_gen("P-256"); }

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("test certificate extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                      const char* altNames, long serial) {
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : certificate;
    addExtension(certificate, signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    if (authority) addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (altNames) addExtension(certificate, signer, NID_subject_alt_name, altNames);
    if (!X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()))
        throw std::runtime_error("test certificate");
    return certificate;
}

void writeCertificate(X509* certificate, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "w");
    PEM_write_X509(file, certificate);
    std::fclose(file);
}

void writeKey(EVP_PKEY* key, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "w");
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
    static TempFolder folder;
    static const TestCertificates certificates = [] {
        TestCertificates c;
        c.authority = (folder / "authority.pem").string();
        c.serverCertificate = (folder / "server.pem").string();
        c.serverKey = (folder / "server-key.pem").string();
        c.selfSignedCertificate = (folder / "self.pem").string();
        c.selfSignedKey = (folder / "self-key.pem").string();

        EVP_PKEY* authorityKey = makeKey();
        X509* authority = makeCertificate(authorityKey, "Kestrava Test Authority", nullptr, nullptr, true, nullptr, 1);
        EVP_PKEY* serverKey = makeKey();
        X509* server = makeCertificate(serverKey, "localhost", authority, authorityKey, false, "DNS:localhost", 2);
        EVP_PKEY* selfKey = makeKey();
        X509* self = makeCertificate(selfKey, "localhost", nullptr, nullptr, false, "DNS:localhost,IP:127.0.0.1", 3);
        writeCertificate(authority, c.authority);
        writeCertificate(server, c.serverCertificate);
        writeKey(serverKey, c.serverKey);
        writeCertificate(self, c.selfSignedCertificate);
        writeKey(selfKey, c.selfSignedKey);
        for (X509* x : {authority, server, self}) X509_free(x);
        for (EVP_PKEY* k : {authorityKey, serverKey, selfKey}) EVP_PKEY_free(k);
        // The client's store is the test authority alone: nothing here may
        // pass because some real authority happens to be installed.
        ::setenv("SSL_CERT_FILE", c.authority.c_str(), 1);
        ::setenv("SSL_CERT_DIR", (folder / "no-certificates").c_str(), 1);
        return c;
    }();
    return certificates;
}

struct TLSServerSession::State {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    ~State() {
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
    }
};

namespace {

int chooseHTTP11(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
                 unsigned int inLength, void*) {
    static const unsigned char wanted[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    unsigned char* chosen = nullptr;
    if (SSL_select_next_proto(&chosen, outLength, wanted, sizeof wanted, in, inLength) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
}

}  // namespace

TLSServerSession::TLSServerSession(int socket, const std::string& certificate, const std::string& key)
    : state_(std::make_unique<State>()) {
    state_->context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(state_->context, certificate.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(state_->context, key.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_set_alpn_select_cb(state_->context, chooseHTTP11, nullptr);
    state_->ssl = SSL_new(state_->context);
    SSL_set_fd(state_->ssl, socket);
}

TLSServerSession::~TLSServerSession() = default;

bool TLSServerSession::accept() {
    const bool ok = SSL_accept(state_->ssl) == 1;
    ERR_clear_error();
    return ok;
}

ssize_t TLSServerSession::read(void* buffer, std::size_t size) {
    const int got = SSL_read(state_->ssl, buffer, static_cast<int>(size));
    ERR_clear_error();
    return got > 0 ? got : (got == 0 ? 0 : -1);
}

ssize_t TLSServerSession::write(const void* data, std::size_t size) {
    const int put = SSL_write(state_->ssl, data, static_cast<int>(size));
    ERR_clear_error();
    return put > 0 ? put : -1;
}

std::string TLSServerSession::negotiatedProtocol() const {
    const unsigned char* data = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(state_->ssl, &data, &length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

std::string TLSServerSession::serverName() const {
    const char* name = SSL_get_servername(state_->ssl, TLSEXT_NAMETYPE_host_name);
    return name ? name : "";
}

}  // namespace kestrava::testing
