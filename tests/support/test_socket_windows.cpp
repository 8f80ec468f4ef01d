// winsock2.h must come before windows.h, which some headers pull in.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

#include "support/test_socket.hpp"

namespace test_socket {

namespace {

// Winsock is started once for the test program and left running until it ends.
struct WinsockStart {
    // Runs once, when the function-local static below is first reached. The language makes that
    // first initialisation thread-safe, so Winsock starts a single time even if several threads
    // listen.
    WinsockStart() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

// Called by listenOnLoopback before any socket exists; every other call works on handles that came
// from it.
void startWinsock() {
    static WinsockStart started;
}

SOCKET socketOf(Handle socket) {
    return static_cast<SOCKET>(socket);
}

// Winsock lengths are int, so sizes above INT_MAX are cut to INT_MAX. sendAll loops over the
// remainder, and receiveSome simply reads less. For 3 GiB, the first send covers 2147483647 bytes.
int chunkOf(std::size_t size) {
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

Handle listenOnLoopback(int& port) {
    startWinsock();
    const SOCKET listening = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listening == INVALID_SOCKET) {
        return invalidHandle;
    }
    // No other program may take over the port while the test holds it.
    BOOL exclusive = TRUE;
    ::setsockopt(listening, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&exclusive),
                 sizeof(exclusive));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    int length = sizeof(address);
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listening, 128) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(listening);
        return invalidHandle;
    }
    port = ntohs(address.sin_port);
    return static_cast<Handle>(listening);
}

bool waitReadable(Handle socket, std::chrono::milliseconds limit) {
    WSAPOLLFD entry{};
    entry.fd = socketOf(socket);
    entry.events = POLLRDNORM;
    // POLLRDNORM covers normal data and, on a listening socket, a pending connection. A return of
    // 0 on timeout or SOCKET_ERROR reads as false.
    return ::WSAPoll(&entry, 1, static_cast<INT>(limit.count())) > 0;
}

Handle acceptConnection(Handle listening) {
    const SOCKET connection = ::accept(socketOf(listening), nullptr, nullptr);
    if (connection == INVALID_SOCKET) {
        return invalidHandle;
    }
    // Same reason as in the POSIX backend: headers and body go out in separate writes, and Nagle's
    // delay would stall a reused connection.
    BOOL on = TRUE;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof(on));
    return static_cast<Handle>(connection);
}

long receiveSome(Handle socket, char* buffer, std::size_t capacity) {
    return ::recv(socketOf(socket), buffer, chunkOf(capacity), 0);
}

bool sendAll(Handle socket, const char* data, std::size_t size) {
    while (size > 0) {
        // No flag is needed against signals here, since Winsock raises none when the peer has
        // gone; the call just fails.
        const int sent = ::send(socketOf(socket), data, chunkOf(size), 0);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void shutdownBoth(Handle socket) {
    ::shutdown(socketOf(socket), SD_BOTH);
}

void closeSocket(Handle socket) {
    ::closesocket(socketOf(socket));
}

}  // namespace test_socket
