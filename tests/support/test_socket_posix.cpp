/*
 * Implements the socket calls on POSIX, where a handle is the file descriptor cast to an unsigned
 * integer and back. Accept, receive and send retry when a signal interrupts them (EINTR).
 * Descriptors are created close-on-exec, so a process started by a test does not inherit them.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "support/test_socket.hpp"

namespace test_socket {

namespace {

int descriptorOf(Handle socket) {
    return static_cast<int>(socket);
}

}  // namespace

Handle listenOnLoopback(int& port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return invalidHandle;
    }
    // The closed connections of a server listening there before hold the
    // port for a while.
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port; getsockname below reads the bound port back into
    // `port`.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof(address);
    // Any failing step closes the descriptor, so no half-prepared socket stays open.
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(descriptor, 128) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor);
        return invalidHandle;
    }
    port = ntohs(address.sin_port);
    return static_cast<Handle>(descriptor);
}

bool waitReadable(Handle socket, std::chrono::milliseconds limit) {
    pollfd entry{descriptorOf(socket), POLLIN, 0};
    // poll returns 0 on timeout and -1 on error; both read as false.
    const int ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
    return ready > 0;
}

Handle acceptConnection(Handle listening) {
    int descriptor = -1;
    do {
        descriptor = ::accept4(descriptorOf(listening), nullptr, nullptr, SOCK_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return invalidHandle;
    }
    // Headers and body go out in separate writes; without this a client that
    // reuses the connection waits for a delayed acknowledgement each time.
    const int on = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return static_cast<Handle>(descriptor);
}

long receiveSome(Handle socket, char* buffer, std::size_t capacity) {
    ssize_t got = -1;
    do {
        got = ::recv(descriptorOf(socket), buffer, capacity, 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

bool sendAll(Handle socket, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a vanished peer into an EPIPE failure instead of a
        // SIGPIPE.
        const ssize_t sent = ::send(descriptorOf(socket), data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // A send of zero bytes would never make progress, so it is treated as a failure like an
        // error.
        if (sent <= 0) {
            return false;
        }
        // After a partial send, the pointer moves past the bytes taken and the loop sends the
        // rest.
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void shutdownBoth(Handle socket) {
    ::shutdown(descriptorOf(socket), SHUT_RDWR);
}

void closeSocket(Handle socket) {
    ::close(descriptorOf(socket));
}

}  // namespace test_socket
