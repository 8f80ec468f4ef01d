/*
 * Builds and reads block maps: a header of magic, version, block shift, strong checksum length and
 * file size, followed by one weak and one strong checksum per block, every number little-endian.
 * writeBlockMap picks the block size with blockSizeFor and the strong length with strongBytesFor,
 * bounds the total with blockMapLength and reads the file in whole-block chunks. parseBlockMap
 * checks the same header fields against blockMapLength before splitting the entries into the weak
 * and strong vectors, so a map it returns has one entry per block of the listed size.
 */
#include "patcher/tree/block_map.hpp"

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
// Written maps use blocks of at least 4096 bytes.
constexpr unsigned smallestWrittenShift = 12;
// Above this many blocks, blockSizeFor doubles the block size.
constexpr std::uint64_t preferredBlocks = 1u << 18;

// Lowest byte first; bits above the `bytes` lowest bytes are dropped.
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

// The last block may be short: its length is whatever of the file is left after its start when
// that is less than the block size.
std::uint32_t BlockMap::blockLength(std::uint64_t block) const {
    const std::uint64_t start = blockStart(block);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(blockSize, fileSize - start));
}

void RollingChecksum::reset(std::span<const unsigned char> window) {
    // The weighted sum is the sum of the running sums: no multiplication.
    a = 0;
    b = 0;
    for (const unsigned char byte : window) {
        // a is the plain byte sum and b the sum of a after each byte: over bytes 1, 2, 3, a = 6
        // and b = 1 + 3 + 6 = 10.
        a += byte;
        b += a;
    }
}

std::uint64_t strongChecksum(std::span<const unsigned char> bytes, std::size_t strongBytes) {
    // Two lanes of multiply and rotate over 8-byte words, mixed at the end:
    // several GB/s, where a roll may check a block at many places.
    constexpr std::uint64_t prime1 = 0x9E3779B97F4A7C15u;
    constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4Fu;
    constexpr std::uint64_t prime3 = 0x165667B19E3779F9u;
    auto word = [&](std::size_t offset) {
        std::uint64_t value = 0;
        const std::size_t count = std::min<std::size_t>(8, bytes.size() - offset);
        for (std::size_t index = 0; index < count; ++index) {
            value |= std::uint64_t{bytes[offset + index]} << (8 * index);
        }
        return value;
    };
    std::uint64_t first = prime1 ^ bytes.size();
    std::uint64_t second = prime2;
    std::size_t offset = 0;
    // Each 16-byte step feeds one 8-byte word into each lane.
    for (; offset + 16 <= bytes.size(); offset += 16) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, bytes.data() + offset, 8);
        std::memcpy(&high, bytes.data() + offset + 8, 8);
        first = std::rotl(first ^ (low * prime2), 31) * prime1;
        second = std::rotl(second ^ (high * prime1), 29) * prime3;
    }
    // A tail of 1 to 15 bytes goes in as one or two zero-padded words: 20 bytes leave 4, which
    // only the first lane takes; 26 bytes leave 10, so the second lane takes bytes 24 and 25.
    if (offset < bytes.size()) {
        first = std::rotl(first ^ (word(offset) * prime2), 31) * prime1;
        if (offset + 8 < bytes.size()) {
            second = std::rotl(second ^ (word(offset + 8) * prime1), 29) * prime3;
        }
    }
    // The shifts and multiplications spread both lanes' bits over the result before it is cut to
    // strongBytes bytes.
    std::uint64_t value = first ^ std::rotl(second, 17);
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9u;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBu;
    value ^= value >> 31;
    // With 3 strong bytes the mask is 0xFFFFFF.
    return strongBytes >= 8 ? value : value & ((std::uint64_t{1} << (8 * strongBytes)) - 1);
}

// The block doubles from 4096 bytes until the file has at most 2^18 blocks, unless maxBlockShift
// stops it first: a 4 GiB file (2^32 bytes) gets 16 KiB blocks, since 2^32 >> 14 = 2^18.
std::uint32_t blockSizeFor(std::uint64_t fileSize) {
    unsigned shift = smallestWrittenShift;
    while (shift < maxBlockShift && (fileSize >> shift) > preferredBlocks) {
        ++shift;
    }
    return std::uint32_t{1} << shift;
}

// A 4 GiB file with 16 KiB blocks: bit widths 33 and 19 give (33 + 19 + 21) / 2 = 36 bits, less 20
// for the weak checksum leaves 16, so 2 bytes; the result never goes below 2 or above
// maxStrongBytes.
std::size_t strongBytesFor(std::uint64_t fileSize, std::uint32_t blockSize) {
    // Positions tried times blocks, with a safety margin of 2^20, shared by
    // two neighbouring blocks; the weak checksum is worth about 20 bits on
    // real data.
    const std::uint64_t blocks = fileSize / blockSize + 1;
    const unsigned perBlockBits = (bitsOf(fileSize) + bitsOf(blocks) + 20 + 1) / 2;
    const unsigned strongBits = perBlockBits > 20 ? perBlockBits - 20 : 0;
    return std::clamp<std::size_t>((strongBits + 7) / 8, 2, maxStrongBytes);
}

// Any shift or strong length out of bounds, or more blocks than maxMapBlocks, gives none. Blocks
// round up: 10,000 bytes in 4096-byte blocks make 3 entries, and an empty file's map is the header
// alone.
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
    return blockMapHeaderBytes + blocks * (weakBytes + strongBytes);
}

// The map's bytes, or none with the reason in `error`, naming the file.
std::optional<std::string> writeBlockMap(const std::filesystem::path& path, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(openFile(path, "rb"));
    if (!file) {
        error =
            '\'' + path.string() + "' could not be opened: " + std::system_category().message(errno);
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
        error = '\'' + path.string() + "' is too large for a block map";
        return std::nullopt;
    }
    std::string map;
    map.reserve(*length);
    // The header: four magic bytes, then one byte each for version, shift and strong length, then
    // the size in 8 bytes, which parseBlockMap reads at offsets 4, 5, 6 and 7.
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
            error = '\'' + path.string() + "' could not be read to its end";
            return std::nullopt;
        }
        // Only the last read can end in a short block: chunk is a power of two no smaller than the
        // block, so every earlier read holds whole blocks.
        for (std::size_t start = 0; start < wanted; start += blockSize) {
            const std::span<const unsigned char> block(
                buffer.data() + start, std::min<std::size_t>(blockSize, wanted - start));
            RollingChecksum weak;
            weak.reset(block);
            putLittle(map, weak.value(), weakBytes);
            putLittle(map, strongChecksum(block, strongBytes), strongBytes);
        }
        left -= wanted;
    }
    if (map.size() != *length) {
        error = '\'' + path.string() + "' changed while its block map was written";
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
    // A map made for a file of another size is refused before its entries are read.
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
    // With the header and the byte count agreeing, the loop below takes exactly one weak and one
    // strong value per block.
    if (bytes.size() != *length) {
        error = "the block map has " + std::to_string(bytes.size()) + " bytes, " +
                std::to_string(*length) + " expected";
        return std::nullopt;
    }
    BlockMap map;
    map.fileSize = fileSize;
    map.blockSize = std::uint32_t{1} << shift;
    map.strongBytes = static_cast<std::uint8_t>(strongBytes);
    const std::size_t blocks = (*length - blockMapHeaderBytes) / (weakBytes + strongBytes);
    map.weak.reserve(blocks);
    map.strong.reserve(blocks);
    for (std::size_t offset = blockMapHeaderBytes; offset < bytes.size();
         offset += weakBytes + strongBytes) {
        map.weak.push_back(static_cast<std::uint32_t>(getLittle(bytes, offset, weakBytes)));
        map.strong.push_back(getLittle(bytes, offset + weakBytes, strongBytes));
    }
    return map;
}
