#include "platform/ipc_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

// A Unix stream socket, non-blocking, not inherited by started programs.
struct IpcSocket::Channel {
    int descriptor = -1;

    ~Channel() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
};

std::optional<IpcSocket> IpcSocket::connectTo(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // A cut path would name another socket, so a long one is simply not tried.
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.data(), text.size());

    auto channel = std::make_unique<Channel>();
    channel->descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel->descriptor < 0) {
        return std::nullopt;
    }
    // On a local socket connect completes at once; EAGAIN means a full backlog,
    // which counts as "not accepting" like any other failure.
    if (::connect(channel->descriptor, reinterpret_cast<const sockaddr*>(&address),
                  sizeof(address)) != 0) {
        return std::nullopt;
    }
    return IpcSocket(std::move(channel));
}

IpcSocket::IpcSocket(std::unique_ptr<Channel> channel) : channel_(std::move(channel)) {}
IpcSocket::IpcSocket(IpcSocket&& other) noexcept = default;
IpcSocket& IpcSocket::operator=(IpcSocket&& other) noexcept = default;
IpcSocket::~IpcSocket() = default;

IpcSocket::Status IpcSocket::readAvailable(std::string& received) {
    char buffer[4096];
    // A peer that never stops sending must not hold the thread here forever.
    for (int chunk = 0; chunk < 16; ++chunk) {
        const ssize_t count = ::recv(channel_->descriptor, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (count > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count == 0) {
            return Status::Closed;
        }
        if (errno == EINTR) {
            continue;
        }
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? Status::Open : Status::Closed;
    }
    return Status::Open;
}

std::optional<std::size_t> IpcSocket::writeSome(const char* bytes, std::size_t size) {
    for (;;) {
        const ssize_t count =
            ::send(channel_->descriptor, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        return std::nullopt;
    }
}

int currentProcessId() {
    return static_cast<int>(::getpid());
}
