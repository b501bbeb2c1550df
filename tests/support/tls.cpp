/*
 * Speaks the server's side of TLS over a socket that is already connected, with a self-signed
 * certificate made in memory. All streams share one context, and each has a session of its own.
 * There is no separate handshake: the first read or write carries it out. Whenever OpenSSL cannot
 * go on, both wait in `await_socket` and repeat the same call.
 */
#include "support/tls.h"

#include <array>

#include <openssl/ssl.h>

namespace kvaro::testing {
namespace {

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

Owned<X509> self_signed_certificate(EVP_PKEY* key) {
    constexpr long one_day = 86'400;
    Owned<X509> certificate(X509_new(), X509_free);
    // The name belongs to the certificate and is not freed here. Using it as the issuer too makes
    // the certificate self-signed.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_set_version(certificate.get(), X509_VERSION_3);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -one_day);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), one_day);
    X509_set_pubkey(certificate.get(), key);
    X509_sign(certificate.get(), key, EVP_sha256());
    return certificate;
}

SSL_CTX* server_context() {
    // Made once, on first use, even when several threads arrive together.
    static const auto context = [] {
        const Owned<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        Owned<SSL_CTX> made(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
        // The context takes its own references, so the certificate and the key may go at the end.
        SSL_CTX_use_certificate(made.get(), self_signed_certificate(key.get()).get());
        SSL_CTX_use_PrivateKey(made.get(), key.get());
        return made;
    }();
    return context.get();
}

}  // namespace

void TlsStream::prepare() {
    server_context();
}

TlsStream::TlsStream(const platform::Descriptor& socket)
    : socket_(socket), session_(SSL_new(server_context()), SSL_free) {
    SSL_set_fd(session_.get(), socket.get());
    SSL_set_accept_state(session_.get());
}

Result<std::size_t> TlsStream::read_some(std::string& buffer) const {
    std::array<char, 4096> chunk{};
    std::size_t count = 0;
    // Returns with the first bytes that arrive, at most 4096. A closed connection is an error, not
    // a count of 0.
    while (SSL_read_ex(session_.get(), chunk.data(), chunk.size(), &count) == 0)
        TRY(await_socket());
    buffer.append(chunk.data(), count);
    return count;
}

Result<void> TlsStream::write_all(std::string_view bytes) const {
    std::size_t count = 0;
    // By default a write succeeds only once all bytes are taken, so there is no offset to keep. A
    // repeated call must pass the same bytes, as it does here.
    while (!bytes.empty() && SSL_write_ex(session_.get(), bytes.data(), bytes.size(), &count) == 0)
        TRY(await_socket());
    return {};
}

Result<void> TlsStream::await_socket() const {
    // The 0 is what the failed call returned. This must follow that call directly, on the same
    // thread.
    const int reason = SSL_get_error(session_.get(), 0);
    if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
        return fail("The client left");
    // The reason decides the direction, not the caller: during a handshake a read may have to wait
    // until it can write.
    TRY(platform::wait_until_ready(socket_, reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT));
    return {};
}

}  // namespace kvaro::testing
