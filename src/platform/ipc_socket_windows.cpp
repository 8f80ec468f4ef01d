/*
 * Opens the client's named pipe and gives the presence client non-waiting byte reads and writes
 * over it. connectTo keeps only the last path component, opens that pipe and switches the handle
 * to no-wait byte mode. The Channel closes the handle when the IpcSocket is destroyed, including
 * on every early return.
 */
#include "platform/ipc_socket.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

// On Windows the Discord client listens on named pipes; of a candidate path
// only the endpoint's own name ("discord-ipc-N") counts.
struct IpcSocket::Channel {
    HANDLE pipe = INVALID_HANDLE_VALUE;

    ~Channel() {
        if (pipe != INVALID_HANDLE_VALUE) {
            CloseHandle(pipe);
        }
    }
};

std::optional<IpcSocket> IpcSocket::connectTo(const std::filesystem::path& path) {
    // For a path ending in "discord-ipc-0", the pipe opened is \\?\pipe\discord-ipc-0; the folders
    // before it are ignored.
    const std::wstring name = path.filename().native();
    if (name.empty()) {
        return std::nullopt;
    }
    const std::wstring pipe = L"\\\\?\\pipe\\" + name;
    auto channel = std::make_unique<Channel>();
    // OPEN_EXISTING never creates anything, so a pipe nobody serves fails the open and nothing is
    // returned.
    channel->pipe = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (channel->pipe == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // No-wait mode: reads and writes return at once, as the client expects.
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(channel->pipe, &mode, nullptr, nullptr)) {
        return std::nullopt;
    }
    return IpcSocket(std::move(channel));
}

IpcSocket::IpcSocket(std::unique_ptr<Channel> channel) : channel_(std::move(channel)) {}
IpcSocket::IpcSocket(IpcSocket&& other) noexcept = default;
IpcSocket& IpcSocket::operator=(IpcSocket&& other) noexcept = default;
IpcSocket::~IpcSocket() = default;

IpcSocket::Status IpcSocket::readAvailable(std::string& received) {
    HANDLE handle = channel_->pipe;
    char buffer[4096];
    // A peer that never stops sending must not hold the thread here forever.
    for (int chunk = 0; chunk < 16; ++chunk) {
        DWORD waiting = 0;
        // A failed peek means the pipe is broken or the server closed it.
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) {
            return Status::Closed;
        }
        if (waiting == 0) {
            return Status::Open;
        }
        DWORD count = 0;
        if (!ReadFile(handle, buffer, sizeof(buffer), &count, nullptr)) {
            // In no-wait mode, ERROR_NO_DATA only means nothing is waiting; chunks appended
            // earlier stay in received.
            return GetLastError() == ERROR_NO_DATA ? Status::Open : Status::Closed;
        }
        received.append(buffer, count);
    }
    return Status::Open;
}

std::optional<std::size_t> IpcSocket::writeSome(const char* bytes, std::size_t size) {
    DWORD count = 0;
    // Capping keeps the size within a DWORD: a 100000-byte request writes at most 65536, and the
    // count tells the caller what remains.
    const DWORD wanted = size > 65536 ? 65536 : static_cast<DWORD>(size);
    if (!WriteFile(channel_->pipe, bytes, wanted, &count, nullptr)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

int currentProcessId() {
    return static_cast<int>(GetCurrentProcessId());
}
