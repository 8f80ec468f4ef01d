#pragma once
// An https server inside the test process, on 127.0.0.1 and a port the
// system picks, for the tests of certificate checks. It makes a private
// certificate authority of its own (a fresh key each time) and a server
// certificate from it for "localhost" and 127.0.0.1; a client trusts it
// only when it is given the authority's certificate. Every request gets 200
// and the same body, and the connection is closed after it. One connection
// at a time; a client that refuses the certificate just goes away.
// Linux only: the Windows build's TLS library checks nothing.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/test_socket.hpp"

class TestTlsServer {
public:
    explicit TestTlsServer(std::string body);
    ~TestTlsServer();
    TestTlsServer(const TestTlsServer&) = delete;
    TestTlsServer& operator=(const TestTlsServer&) = delete;

    // "https://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const;

    // The authority's certificate as a PEM file (for SSL_CERT_FILE).
    void writeAuthorityFile(const std::filesystem::path& file) const;
    // A folder holding it under its hashed name (for SSL_CERT_DIR).
    void writeAuthorityFolder(const std::filesystem::path& folder) const;

    // Connections whose TLS handshake completed.
    int handshakes() const { return handshakes_; }

private:
    struct Keys;
    void serve();

    std::string body_;
    std::unique_ptr<Keys> keys_;
    test_socket::Handle listening_ = test_socket::invalidHandle;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> handshakes_{0};
    std::thread acceptor_;
};
