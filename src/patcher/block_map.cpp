#include "patcher/block_map.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/open_file.hpp"

namespace {

constexpr std::string_view magic = "KBMP";
constexpr unsigned smallestWrittenShift = 11;
constexpr unsigned largestPreferredShift = 16;

void putLittle(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t index = 0; index < bytes; ++index) {
        out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
}

std::uint64_t getLittle(std::string_view bytes, std::size_t offset, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        value |= std::uint64_t{static_cast<unsigned char>(bytes[offset + index])} << (8 * index);
    }
    return value;
}

unsigned bitsOf(std::uint64_t value) {
    return static_cast<unsigned>(std::bit_width(value));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::uint32_t BlockMap::blockLength(std::uint64_t block) const {
    const std::uint64_t start = blockStart(block);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(blockSize, fileSize - start));
}

void RollingChecksum::reset(std::span<const unsigned char> window) {
    a = 0;
    b = 0;
    const auto length = static_cast<std::uint32_t>(window.size());
    for (std::uint32_t index = 0; index < length; ++index) {
        a += window[index];
        b += (length - index) * window[index];
    }
}

std::uint64_t strongChecksum(std::span<const unsigned char> bytes, std::size_t strongBytes) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < strongBytes; ++index) {
        value |= std::uint64_t{digest[index]} << (8 * index);
    }
    return value;
}

std::uint32_t blockSizeFor(std::uint64_t fileSize) {
    unsigned shift = bitsOf(fileSize) / 2;
    shift = std::clamp(shift, smallestWrittenShift, largestPreferredShift);
    while (shift < maxBlockShift && (fileSize >> shift) >= maxMapBlocks) {
        ++shift;
    }
    return std::uint32_t{1} << shift;
}

std::size_t strongBytesFor(std::uint64_t fileSize, std::uint32_t blockSize) {
    // Positions tried times blocks, with a safety margin of 2^20; the weak
    // checksum is worth about 24 bits on real data.
    const std::uint64_t blocks = fileSize / blockSize + 1;
    const unsigned neededBits = bitsOf(fileSize) + bitsOf(blocks) + 20;
    const unsigned strongBits = neededBits > 24 ? neededBits - 24 : 0;
    return std::clamp<std::size_t>((strongBits + 7) / 8, 2, maxStrongBytes);
}

std::optional<std::uint64_t> blockMapLength(std::uint64_t fileSize, unsigned blockShift,
                                            std::size_t strongBytes) {
    if (blockShift < minBlockShift || blockShift > maxBlockShift || strongBytes < 2 ||
        strongBytes > maxStrongBytes) {
        return std::nullopt;
    }
    const std::uint64_t blockSize = std::uint64_t{1} << blockShift;
    const std::uint64_t blocks = fileSize / blockSize + (fileSize % blockSize != 0 ? 1 : 0);
    if (blocks > maxMapBlocks) {
        return std::nullopt;
    }
    return blockMapHeaderBytes + blocks * (4 + strongBytes);
}

std::optional<std::string> writeBlockMap(const std::filesystem::path& path, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(openFile(path, "rb"));
    if (!file) {
        error =
            "'" + path.string() + "' could not be opened: " + std::system_category().message(errno);
        return std::nullopt;
    }
    const std::optional<std::uint64_t> size = openFileSize(file.get());
    if (!size) {
        error = "the size of '" + path.string() + "' could not be read";
        return std::nullopt;
    }
    const std::uint32_t blockSize = blockSizeFor(*size);
    const auto shift = static_cast<unsigned>(std::countr_zero(blockSize));
    const std::size_t strongBytes = strongBytesFor(*size, blockSize);
    const std::optional<std::uint64_t> length = blockMapLength(*size, shift, strongBytes);
    if (!length) {
        error = "'" + path.string() + "' is too large for a block map";
        return std::nullopt;
    }
    std::string map;
    map.reserve(*length);
    map += magic;
    putLittle(map, blockMapVersion, 1);
    putLittle(map, shift, 1);
    putLittle(map, strongBytes, 1);
    putLittle(map, *size, 8);

    // Whole blocks per read, so no block straddles two reads.
    const std::size_t chunk = std::max<std::size_t>(blockSize, std::size_t{1} << 20);
    std::vector<unsigned char> buffer(chunk);
    std::uint64_t left = *size;
    while (left > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, left));
        if (std::fread(buffer.data(), 1, wanted, file.get()) != wanted) {
            error = "'" + path.string() + "' could not be read to its end";
            return std::nullopt;
        }
        for (std::size_t start = 0; start < wanted; start += blockSize) {
            const std::span<const unsigned char> block(
                buffer.data() + start, std::min<std::size_t>(blockSize, wanted - start));
            RollingChecksum weak;
            weak.reset(block);
            putLittle(map, weak.value(), 4);
            putLittle(map, strongChecksum(block, strongBytes), strongBytes);
        }
        left -= wanted;
    }
    if (map.size() != *length) {
        error = "'" + path.string() + "' changed while its block map was written";
        return std::nullopt;
    }
    return map;
}

std::optional<BlockMap> parseBlockMap(std::string_view bytes, std::uint64_t expectedSize,
                                      std::string& error) {
    if (bytes.size() < blockMapHeaderBytes || bytes.substr(0, magic.size()) != magic) {
        error = "not a block map";
        return std::nullopt;
    }
    const auto version = static_cast<unsigned>(getLittle(bytes, 4, 1));
    if (version != blockMapVersion) {
        error = "block map version " + std::to_string(version) + " is not known";
        return std::nullopt;
    }
    const auto shift = static_cast<unsigned>(getLittle(bytes, 5, 1));
    const auto strongBytes = static_cast<std::size_t>(getLittle(bytes, 6, 1));
    const std::uint64_t fileSize = getLittle(bytes, 7, 8);
    if (fileSize != expectedSize) {
        error = "the block map is of a file of " + std::to_string(fileSize) +
                " bytes, the listed file has " + std::to_string(expectedSize);
        return std::nullopt;
    }
    const std::optional<std::uint64_t> length = blockMapLength(fileSize, shift, strongBytes);
    if (!length) {
        error = "the block map's block size or checksum length is out of bounds";
        return std::nullopt;
    }
    if (bytes.size() != *length) {
        error = "the block map has " + std::to_string(bytes.size()) + " bytes, " +
                std::to_string(*length) + " expected";
        return std::nullopt;
    }
    BlockMap map;
    map.fileSize = fileSize;
    map.blockSize = std::uint32_t{1} << shift;
    map.strongBytes = static_cast<std::uint8_t>(strongBytes);
    const std::size_t blocks = (*length - blockMapHeaderBytes) / (4 + strongBytes);
    map.weak.reserve(blocks);
    map.strong.reserve(blocks);
    for (std::size_t offset = blockMapHeaderBytes; offset < bytes.size();
         offset += 4 + strongBytes) {
        map.weak.push_back(static_cast<std::uint32_t>(getLittle(bytes, offset, 4)));
        map.strong.push_back(getLittle(bytes, offset + 4, strongBytes));
    }
    return map;
}
