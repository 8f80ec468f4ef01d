#pragma once
// An httplib server that stays up when clients misbehave: each connection
// runs on a thread of its own, up to a cap of open connections (beyond it a
// connection gets a 503 and is closed); the head of each request (request
// line and header lines) must arrive whole before a deadline and within a
// byte and a line budget, else the client gets a 408 or a 431 and the
// connection is closed. httplib bounds each read, not a request: a client
// sending a byte every few seconds would hold its thread forever, and header
// lines are kept without limit. Nothing here reads a request body; a request
// that carries one ends its connection once answered, so the unread body is
// never taken for the next request. Knows nothing of what is served: the
// handlers are registered on it as on any httplib::Server, but its logger
// and task queue are its own.

#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

struct ServerLimits {
    // Open connections served at once; one more is refused.
    std::size_t connections = 1000;
    // From the first byte of a request to the end of its header lines. A
    // client that sends its head in time is never cut while it downloads.
    std::chrono::milliseconds requestDeadline{20'000};
    // Silence allowed within a request, and between the requests of a
    // connection that stays open.
    std::chrono::milliseconds readTimeout{5'000};
    // A stalled reader is dropped after this long without taking any byte.
    std::chrono::milliseconds writeTimeout{5'000};
    // Request line and header lines together, line ends included.
    std::size_t headerBytes = 16 * 1024;
    std::size_t headerLines = 100;
    // Connections the system completes before the server takes them;
    // httplib's 5 makes a burst of connections wait a second for a retry.
    int listenBacklog = 511;
};

enum class Refusal : std::size_t {
    TooManyConnections,  // 503
    HeaderTooLarge,      // 431
    TooSlow,             // 408: the head missed the deadline
    count,
};

class GuardedHttpServer : public httplib::Server {
public:
    explicit GuardedHttpServer(const ServerLimits& limits = {});

    const ServerLimits& limits() const { return limits_; }
    // Gives the bound socket the limits' backlog; call after binding.
    void widenBacklog();
    // How many clients were refused so far for `why`.
    std::uint64_t refusals(Refusal why) const {
        return refusals_[static_cast<std::size_t>(why)].load();
    }

private:
    bool process_and_close_socket(socket_t sock) override;
    void serveConnection(socket_t sock);
    void refuse(socket_t sock, Refusal why);
    // Reads and drops what the client still sends, for a while: closing with
    // unread bytes resets the connection, and the client could lose the
    // answer. A client that keeps sending is cut anyway.
    void drain(socket_t sock) const;

    ServerLimits limits_;
    std::atomic<std::size_t> openConnections_{0};
    std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Refusal::count)> refusals_{};
};
