/*
 * Runs a minimal HTTPS server on a loopback port for tests. The constructor generates a throwaway
 * authority and a localhost certificate signed by it, loads them into a server context, starts
 * listening and launches a background thread. That thread accepts one connection at a time and
 * completes the handshake. It then reads up to the end of the request headers, answers every
 * request with the same fixed body and closes. Clients are made to trust the authority through
 * writeAuthorityFile or writeAuthorityFolder. The destructor raises stopping_ and joins the
 * thread, which notices the flag within one 50 ms poll.
 */
#include "support/test_tls_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Deleters that let unique_ptr release the library objects on every exit path, including the
// exceptions thrown by require.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;
using Context = std::unique_ptr<SSL_CTX, ContextFree>;

void require(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(std::string("test TLS server: ") + what);
    }
}

// The context names issuer and subject, so that values such as "hash" for the subject key
// identifier can be computed.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `commonName` with `key`, signed by the issuer (itself
// when `issuer` is null).
Certificate makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuerKey, long serial, bool authority) {
    Certificate certificate(X509_new());
    require(certificate != nullptr, "certificate");
    // Version value 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Valid from an hour ago until a day from now, so a clock slightly behind does not reject the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer, the certificate names and signs itself, which makes the authority
    // self-signed.
    X509* signer = issuer != nullptr ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    if (authority) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Both names match what a client may connect to; url() uses 127.0.0.1.
        addExtension(certificate.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    require(X509_sign(certificate.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0,
            "signature");
    return certificate;
}

std::string pemOf(X509* certificate) {
    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, certificate);
    char* data = nullptr;
    // The data pointer refers into the BIO, so the text is copied before the BIO is freed.
    const long size = BIO_get_mem_data(memory, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(memory);
    return text;
}

}  // namespace

struct TestTlsServer::Keys {
    Key authorityKey;
    Certificate authority;
    Key serverKey;
    Certificate server;
    Context context;
};

TestTlsServer::TestTlsServer(std::string body) : body_(std::move(body)), keys_(new Keys) {
    keys_->authorityKey.reset(EVP_EC_gen("P-256"));
    keys_->serverKey.reset(EVP_EC_gen("P-256"));
    require(keys_->authorityKey && keys_->serverKey, "key generation");
    keys_->authority = makeCertificate("Kestrelmor Test Authority", keys_->authorityKey.get(),
                                       nullptr, nullptr, 1, true);
    keys_->server = makeCertificate("localhost", keys_->serverKey.get(), keys_->authority.get(),
                                    keys_->authorityKey.get(), 2, false);
    keys_->context.reset(SSL_CTX_new(TLS_server_method()));
    require(keys_->context != nullptr, "context");
    require(SSL_CTX_use_certificate(keys_->context.get(), keys_->server.get()) == 1, "certificate");
    require(SSL_CTX_use_PrivateKey(keys_->context.get(), keys_->serverKey.get()) == 1, "key");

    // A client that refuses the certificate closes the connection before the
    // answer; writing to it must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    // Listening starts before the thread does, so serve() always works on a bound socket.
    listening_ = test_socket::listenOnLoopback(port_);
    require(listening_ != test_socket::invalidHandle, "cannot listen on 127.0.0.1");
    acceptor_ = std::thread([this] { serve(); });
}

TestTlsServer::~TestTlsServer() {
    stopping_ = true;
    acceptor_.join();
    test_socket::closeSocket(listening_);
}

std::string TestTlsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TestTlsServer::writeAuthorityFile(const std::filesystem::path& file) const {
    std::ofstream(file, std::ios::binary) << pemOf(keys_->authority.get());
}

void TestTlsServer::writeAuthorityFolder(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    char name[32];
    // Names the file after the subject-name hash with the suffix .0, the layout OpenSSL uses when
    // looking certificates up in a folder.
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(keys_->authority.get()));
    writeAuthorityFile(folder / name);
}

void TestTlsServer::serve() {
    while (!stopping_) {
        // The 50 ms limit bounds how long the destructor's join can wait.
        if (!test_socket::waitReadable(listening_, 50ms)) {
            continue;
        }
        const test_socket::Handle socket = test_socket::acceptConnection(listening_);
        if (socket == test_socket::invalidHandle) {
            continue;
        }
        SSL* connection = SSL_new(keys_->context.get());
        SSL_set_fd(connection, static_cast<int>(socket));
        // A failed handshake, for instance from a client that rejects the certificate, is not
        // counted; the connection is simply freed and closed.
        if (SSL_accept(connection) == 1) {
            ++handshakes_;
            std::string request;
            char buffer[4096];
            // Reads until the blank line that ends the headers, or until the client stops sending;
            // the request is never parsed.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int got = SSL_read(connection, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(got));
            }
            // An exact Content-Length together with Connection: close lets the client finish as
            // soon as the body arrives.
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                "\r\nConnection: close\r\n\r\n" + body_;
            SSL_write(connection, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(connection);
        }
        SSL_free(connection);
        test_socket::closeSocket(socket);
    }
}
