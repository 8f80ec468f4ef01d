/*
 * Turns an opcode and a payload into a length-prefixed frame. Through IpcFrameReader, it also cuts
 * an appended byte stream back into frames; each next call takes one whole frame off the front of
 * the buffer.
 */
#include "presence/ipc_frame.hpp"

namespace {

constexpr std::size_t headerBytes = 8;

void appendLittleEndian(std::string& out, std::uint32_t value) {
    // Lowest byte first, so 1 becomes 01 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
    }
}

std::uint32_t readLittleEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    // Walks from the highest byte down, shifting the value up each time, so 01 00 00 00 reads back
    // as 1.
    for (int index = 3; index >= 0; --index) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(index)]);
    }
    return value;
}

}  // namespace

std::string encodeIpcFrame(IpcOpcode opcode, std::string_view payload) {
    std::string frame;
    frame.reserve(headerBytes + payload.size());
    appendLittleEndian(frame, static_cast<std::uint32_t>(opcode));
    appendLittleEndian(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

std::optional<IpcFrame> IpcFrameReader::next() {
    if (corrupt_ || buffer_.size() < headerBytes) {
        return std::nullopt;
    }
    const std::string_view view = buffer_;
    const std::uint32_t opcode = readLittleEndian(view.substr(0, 4));
    const std::uint32_t length = readLittleEndian(view.substr(4, 4));
    // Judged from the header alone, before the payload arrives, so an oversized announcement is
    // refused without waiting for its bytes. Clearing the buffer and setting corrupt_ makes every
    // later call return nothing.
    if (opcode > static_cast<std::uint32_t>(IpcOpcode::Pong) || length > maxPayloadBytes_) {
        corrupt_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    // The buffer holds at least headerBytes here, so the subtraction cannot wrap.
    if (buffer_.size() - headerBytes < length) {
        return std::nullopt;
    }
    IpcFrame frame{static_cast<IpcOpcode>(opcode), buffer_.substr(headerBytes, length)};
    buffer_.erase(0, headerBytes + length);
    return frame;
}
