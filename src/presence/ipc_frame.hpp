#pragma once
// Frames of the local Discord protocol: a little-endian 32-bit opcode, a
// little-endian 32-bit payload length, then the payload (UTF-8 JSON). Encoding
// and cutting a byte stream into frames only; what a payload means is
// discord_messages.hpp's business.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class IpcOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

struct IpcFrame {
    IpcOpcode opcode = IpcOpcode::Frame;
    std::string payload;
};

std::string encodeIpcFrame(IpcOpcode opcode, std::string_view payload);

// Collects bytes as they arrive, in pieces of any size, and hands out whole
// frames. A frame that announces more than maxPayloadBytes, or an opcode the
// protocol does not have, makes the stream corrupt for good: the connection
// must then be dropped.
class IpcFrameReader {
public:
    static constexpr std::size_t defaultMaxPayloadBytes = 64 * 1024;

    explicit IpcFrameReader(std::size_t maxPayloadBytes = defaultMaxPayloadBytes)
        : maxPayloadBytes_(maxPayloadBytes) {}

    void append(std::string_view bytes) { buffer_.append(bytes); }

    // The next whole frame, or nothing while it is incomplete or the stream is corrupt.
    std::optional<IpcFrame> next();

    bool corrupt() const { return corrupt_; }

private:
    std::size_t maxPayloadBytes_;
    std::string buffer_;
    bool corrupt_ = false;
};
