#pragma once
// The few TCP calls the in-process test server needs, over blocking sockets
// on the loopback address. One backend per system (test_socket_posix.cpp,
// test_socket_windows.cpp), chosen by CMake. Sending never raises a signal
// when the peer has gone; it fails instead. Nothing here speaks HTTP.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace test_socket {

using Handle = std::uintptr_t;
inline constexpr Handle invalidHandle = ~Handle{0};

// A socket listening on 127.0.0.1 at `port`, or at a port the system picks
// when it is 0; `port` receives it. A given port is taken even while
// connections of an earlier socket there linger. invalidHandle when that
// fails.
Handle listenOnLoopback(int& port);

// True when a read (or an accept) would not block within `limit`: data, a
// new connection, the peer's close or an error is waiting.
bool waitReadable(Handle socket, std::chrono::milliseconds limit);

// A connection waiting on a listening socket, or invalidHandle.
Handle acceptConnection(Handle listening);

// Bytes read into `buffer`; 0 when the peer closed, negative on an error.
long receiveSome(Handle socket, char* buffer, std::size_t capacity);

// Sends every byte; false when the connection failed or was closed.
bool sendAll(Handle socket, const char* data, std::size_t size);

// Ends both directions at once, so that a thread blocked on the socket returns.
void shutdownBoth(Handle socket);

void closeSocket(Handle socket);

}  // namespace test_socket
