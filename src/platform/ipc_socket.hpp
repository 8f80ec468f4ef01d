#pragma once
// A connected local stream to the Discord client, used only from the
// presence client's input/output thread. Every call returns at once: reads and
// writes never wait for the peer, and writing to a peer that went away fails
// the write without disturbing the process. The stream does not frame, retry
// or reconnect; the client does.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class IpcSocket {
public:
    // Connects to the local endpoint that path names; nothing when no one
    // accepts there, or when the system cannot address that path whole (it is
    // never cut).
    static std::optional<IpcSocket> connectTo(const std::filesystem::path& path);

    IpcSocket(IpcSocket&& other) noexcept;
    IpcSocket& operator=(IpcSocket&& other) noexcept;
    IpcSocket(const IpcSocket&) = delete;
    IpcSocket& operator=(const IpcSocket&) = delete;
    ~IpcSocket();

    enum class Status { Open, Closed };

    // Appends the bytes that are waiting (up to 64 KiB a call) to received;
    // Closed when the peer hung up or the socket failed (what arrived before
    // that is still appended).
    Status readAvailable(std::string& received);

    // Sends as much of bytes as the socket takes now and returns how many.
    // Nothing when the socket failed or the peer is gone.
    std::optional<std::size_t> writeSome(const char* bytes, std::size_t size);

private:
    struct Channel;  // what the system holds for us; each backend defines it
    explicit IpcSocket(std::unique_ptr<Channel> channel);
    std::unique_ptr<Channel> channel_;
};

// The id of this process, which the presence names as its owner.
int currentProcessId();
