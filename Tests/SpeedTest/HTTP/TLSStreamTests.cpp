#include "SpeedTest/HTTP/TLSStream.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace {

using kestrava::detail::TLSStream;

TEST(TLSStreamTexts, RefusedCertificatesReadInPortuguese) {
    struct Case {
        long result;
        const char* text;
    };
    const Case cases[] = {
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "certificado autoassinado"},
        {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "certificado autoassinado na cadeia"},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, "o emissor do certificado não é conhecido"},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "o emissor do certificado não é conhecido"},
        {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, "não foi possível conferir a assinatura do certificado"},
        {X509_V_ERR_CERT_HAS_EXPIRED, "o certificado expirou"},
        {X509_V_ERR_CERT_NOT_YET_VALID, "o certificado ainda não é válido"},
        {X509_V_ERR_CERT_REVOKED, "o certificado foi revogado"},
        {X509_V_ERR_CERT_UNTRUSTED, "o certificado não é confiável"},
        {X509_V_ERR_HOSTNAME_MISMATCH, "o certificado não vale para este nome"},
        {X509_V_ERR_IP_ADDRESS_MISMATCH, "o certificado não vale para este endereço IP"},
    };
    for (const Case& c : cases) EXPECT_EQ(TLSStream::verifyFailureText(c.result), c.text) << c.result;
    // A rare one keeps the library's text rather than a made-up translation.
    EXPECT_EQ(TLSStream::verifyFailureText(X509_V_ERR_PATH_LENGTH_EXCEEDED),
              X509_verify_cert_error_string(X509_V_ERR_PATH_LENGTH_EXCEEDED));
}

TEST(TLSStreamTexts, FailedHandshakesReadInPortugueseOnlyForTheTLSLayersOwnReasons) {
    struct Case {
        unsigned long code;
        const char* libraryText;
        const char* text;
    };
    const Case cases[] = {
        {ERR_PACK(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER), "wrong version number", "a porta não respondeu em TLS"},
        {ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNSUPPORTED_PROTOCOL), "unsupported protocol",
         "o servidor não aceita TLS 1.2 ou mais novo"},
        {ERR_PACK(ERR_LIB_SSL, 0, SSL_R_TLSV1_ALERT_PROTOCOL_VERSION), "x", "o servidor não aceita TLS 1.2 ou mais novo"},
        {ERR_PACK(ERR_LIB_SSL, 0, SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE), "x", "o servidor recusou a negociação"},
        {ERR_PACK(ERR_LIB_SSL, 0, SSL_R_BAD_LENGTH), "bad length", "bad length"},
        // The same reason numbers raised by other libraries mean something else.
        {ERR_PACK(ERR_LIB_X509, 0, SSL_R_WRONG_VERSION_NUMBER), "x509 reason", "x509 reason"},
        {ERR_PACK(ERR_LIB_EVP, 0, SSL_R_UNSUPPORTED_PROTOCOL), "evp reason", "evp reason"},
        {ERR_PACK(ERR_LIB_PEM, 0, SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE), "pem reason", "pem reason"},
    };
    for (const Case& c : cases) EXPECT_EQ(TLSStream::handshakeFailureText(c.code, c.libraryText), c.text) << c.code;
}

}  // namespace
