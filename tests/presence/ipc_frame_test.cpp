/*
 * Tests the IPC frame format: an eight-byte header of a little-endian 32-bit opcode and a
 * little-endian 32-bit payload length, followed by the payload bytes. encodeIpcFrame builds whole
 * frames. IpcFrameReader takes raw bytes through append and hands back complete frames from next,
 * holding partial data between calls. The reader has a payload size limit. Once it meets a bad
 * header it reports corrupt and yields no more frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presence/ipc_frame.hpp"

namespace {

// Builds raw bytes from small integers so headers can be written out byte by byte.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) {
        out.push_back(static_cast<char>(value));
    }
    return out;
}

TEST(IpcFrame, EncodesLittleEndianOpcodeAndPayloadLength) {
    struct Case {
        const char* name;
        IpcOpcode opcode;
        std::string payload;
        std::string header;
    };
    // 300 is 0x12C, so its length field reads 0x2C, 0x01, 0, 0 in little-endian order.
    const std::vector<Case> cases = {
        {"handshake", IpcOpcode::Handshake, "{}", bytes({0, 0, 0, 0, 2, 0, 0, 0})},
        {"pong, empty", IpcOpcode::Pong, "", bytes({4, 0, 0, 0, 0, 0, 0, 0})},
        {"300 bytes", IpcOpcode::Frame, std::string(300, 'x'), bytes({1, 0, 0, 0, 0x2C, 1, 0, 0})},
        // The length counts bytes, not characters.
        {"multi-byte", IpcOpcode::Frame, "\xC3\xA9", bytes({1, 0, 0, 0, 2, 0, 0, 0})},
    };
    for (const Case& item : cases) {
        const std::string frame = encodeIpcFrame(item.opcode, item.payload);
        EXPECT_EQ(frame, item.header + item.payload) << item.name;
    }
}

TEST(IpcFrame, ReaderReassemblesFramesWhateverThePieces) {
    const std::vector<IpcFrame> sent = {
        {IpcOpcode::Frame, R"({"cmd":"DISPATCH","evt":"READY"})"},
        {IpcOpcode::Ping, ""},
        {IpcOpcode::Close, R"({"code":4000,"message":"Invalid Client ID"})"},
    };
    std::string stream;
    for (const IpcFrame& frame : sent) {
        stream += encodeIpcFrame(frame.opcode, frame.payload);
    }
    // The piece sizes straddle the eight-byte header: smaller than it, exactly it, one past it,
    // and the whole stream at once. This splits headers and payloads at many different offsets.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{8},
                              std::size_t{9}, stream.size()}) {
        IpcFrameReader reader;
        std::vector<IpcFrame> received;
        for (std::size_t offset = 0; offset < stream.size(); offset += piece) {
            reader.append(std::string_view(stream).substr(offset, piece));
            // Drains every frame completed so far after each append; a frame split across appends
            // appears only once its last byte has arrived.
            while (std::optional<IpcFrame> frame = reader.next()) {
                received.push_back(*frame);
            }
        }
        ASSERT_EQ(received.size(), sent.size()) << "pieces of " << piece << " bytes";
        for (std::size_t index = 0; index < sent.size(); ++index) {
            EXPECT_EQ(received[index].opcode, sent[index].opcode)
                << "frame " << index << ", pieces of " << piece;
            EXPECT_EQ(received[index].payload, sent[index].payload)
                << "frame " << index << ", pieces of " << piece;
        }
        EXPECT_FALSE(reader.corrupt()) << "pieces of " << piece;
    }
}

TEST(IpcFrame, ReaderRefusesOversizedOrUnknownFramesForGood) {
    struct Case {
        const char* name;
        std::string stream;
    };
    const std::vector<Case> cases = {
        {"length over the limit", bytes({1, 0, 0, 0, 0x01, 0x01, 0, 0})},  // 257 > 256
        {"length near 4 GiB", bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"unknown opcode", bytes({5, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& item : cases) {
        // Sets the payload limit to 256 bytes, so the first case is one byte over it.
        IpcFrameReader reader(256);
        reader.append(item.stream);
        EXPECT_FALSE(reader.next().has_value()) << item.name;
        EXPECT_TRUE(reader.corrupt()) << item.name;
        // A good frame after the bad header is not trusted either.
        reader.append(encodeIpcFrame(IpcOpcode::Ping, "x"));
        EXPECT_FALSE(reader.next().has_value()) << item.name << ": frame after corruption";
    }

    // A payload exactly at the limit is accepted, so only lengths above the limit are refused.
    IpcFrameReader atLimit(256);
    atLimit.append(encodeIpcFrame(IpcOpcode::Frame, std::string(256, 'y')));
    const std::optional<IpcFrame> frame = atLimit.next();
    ASSERT_TRUE(frame.has_value()) << "a payload of exactly the limit must be accepted";
    EXPECT_EQ(frame->payload.size(), 256u);
}

}  // namespace
