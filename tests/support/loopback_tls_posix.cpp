/*
 * Provides the OpenSSL TLS server for the loopback tests. OpenSslIdentity makes a fresh
 * self-signed P-256 certificate for the host and keeps it in one SSL_CTX. Its Accept runs the
 * server handshake on an already connected socket and wraps each successful connection in an
 * OpenSslSession.
 */
#include "support/loopback_tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

namespace skysail::test {

namespace {

// Owns its SSL object and frees it, but not the socket: SSL_set_fd does not hand over ownership of
// the descriptor, so the caller still closes it.
class OpenSslSession final : public TlsSession
{
public:
    explicit OpenSslSession(SSL* ssl)
        : m_ssl(ssl)
    { }
    ~OpenSslSession() override { SSL_free(m_ssl); }

    int Receive(char* buffer, int size) override { return SSL_read(m_ssl, buffer, size); }
    int Send(const char* bytes, int size) override { return SSL_write(m_ssl, bytes, size); }
    // A single SSL_shutdown call sends the close notice without waiting for the peer's.
    void Shutdown() override { SSL_shutdown(m_ssl); }

private:
    SSL* m_ssl;
};

class OpenSslIdentity final : public TlsIdentity
{
public:
    explicit OpenSslIdentity(const char* host)
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // Version field 2 means an X.509 v3 certificate, which the extension below requires.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        // The host also goes into subjectAltName as a DNS name, which is where TLS clients check
        // the host name.
        const std::string alt = std::string("DNS:") + host;
        if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, alt.c_str())) {
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());
        m_context = SSL_CTX_new(TLS_server_method());
        // The context takes its own references to the certificate and key, so the local ones are
        // freed below.
        SSL_CTX_use_certificate(m_context, cert);
        SSL_CTX_use_PrivateKey(m_context, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    ~OpenSslIdentity() override { SSL_CTX_free(m_context); }

    std::unique_ptr<TlsSession> Accept(SocketId socket) override
    {
        SSL* ssl = SSL_new(m_context);
        SSL_set_fd(ssl, static_cast<int>(socket));
        // SSL_accept runs the whole handshake here and blocks on the socket; on failure the SSL
        // object is freed and the socket is left to the caller.
        if (SSL_accept(ssl) <= 0) {
            SSL_free(ssl);
            return nullptr;
        }
        return std::make_unique<OpenSslSession>(ssl);
    }

private:
    SSL_CTX* m_context = nullptr;
};

} // namespace

std::unique_ptr<TlsIdentity> MakeTlsIdentity(const char* host)
{
    return std::make_unique<OpenSslIdentity>(host);
}

} // namespace skysail::test
