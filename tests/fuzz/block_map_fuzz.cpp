// Any bytes as a block map, for the file size its header claims and for a
// size it does not: a map that parses describes exactly the listed size in
// blocks the client can hold, and every block it names lies in the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_require.hpp"
#include "patcher/tree/block_map.hpp"

namespace {

void check(std::string_view bytes, std::uint64_t listedSize) {
    std::string error;
    const std::optional<BlockMap> map = parseBlockMap(bytes, listedSize, error);
    if (!map) {
        REQUIRE(!error.empty());
        return;
    }
    REQUIRE(map->fileSize == listedSize);
    REQUIRE(map->blockCount() <= maxMapBlocks);
    REQUIRE(map->strong.size() == map->weak.size());
    REQUIRE(map->blockSize >= (1u << minBlockShift) && map->blockSize <= (1u << maxBlockShift));
    REQUIRE(map->strongBytes >= 2 && map->strongBytes <= maxStrongBytes);
    const std::uint64_t covered = map->blockCount() * map->blockSize;
    REQUIRE(covered >= listedSize && covered - listedSize < map->blockSize);
    if (map->blockCount() > 0) {
        const std::uint64_t last = map->blockCount() - 1;
        REQUIRE(map->blockLength(last) > 0);
        REQUIRE(map->blockStart(last) + map->blockLength(last) == listedSize);
    }
    REQUIRE(bytes.size() ==
            blockMapHeaderBytes + map->blockCount() * (weakBytes + map->strongBytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::uint64_t claimed = 0;
    if (bytes.size() >= blockMapHeaderBytes) {
        for (std::size_t index = 0; index < 8; ++index) {
            claimed |= std::uint64_t{static_cast<unsigned char>(bytes[7 + index])} << (8 * index);
        }
    }
    check(bytes, claimed);
    check(bytes, claimed + 1);
    return 0;
}
