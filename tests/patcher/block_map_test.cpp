#include "patcher/tree/block_map.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "patcher/digest/file_digest.hpp"
#include "patcher/download/block_match.hpp"
#include "support/test_files.hpp"

namespace {

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::string mapOf(const TemporaryFolder& folder, const std::string& content) {
    writeFile(folder / "mapped", content);
    std::string error;
    const std::optional<std::string> map = writeBlockMap(folder / "mapped", error);
    EXPECT_TRUE(map) << error;
    return map.value_or("");
}

void setLittle(std::string& bytes, std::size_t offset, std::uint64_t value, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        bytes[offset + index] = static_cast<char>((value >> (8 * index)) & 0xFF);
    }
}

TEST(BlockMap, ReadsBackWhatIsWritten) {
    TemporaryFolder folder;
    const std::string content = randomBytes(100'000, 1);
    const std::string bytes = mapOf(folder, content);
    std::string error;
    const std::optional<BlockMap> map = parseBlockMap(bytes, content.size(), error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->fileSize, content.size());
    EXPECT_EQ(map->blockSize, blockSizeFor(content.size()));
    ASSERT_EQ(map->blockCount(), (content.size() + map->blockSize - 1) / map->blockSize);
    const std::uint64_t last = map->blockCount() - 1;
    const auto* tail =
        reinterpret_cast<const unsigned char*>(content.data()) + map->blockStart(last);
    const std::span<const unsigned char> lastBlock(tail, map->blockLength(last));
    RollingChecksum weak;
    weak.reset(lastBlock);
    EXPECT_EQ(map->weak[last], weak.value());
    EXPECT_EQ(map->strong[last], strongChecksum(lastBlock, map->strongBytes));
}

TEST(BlockMap, RollingEqualsComputingAfresh) {
    const std::string text = randomBytes(3000, 2);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::uint32_t length = 1024;
    RollingChecksum rolled;
    rolled.reset({bytes, length});
    for (std::size_t start = 1; start + length <= text.size(); ++start) {
        rolled.roll(bytes[start - 1], bytes[start - 1 + length], length);
        RollingChecksum fresh;
        fresh.reset({bytes + start, length});
        ASSERT_EQ(rolled.value(), fresh.value()) << "at " << start;
    }
}

TEST(BlockMap, BlocksGrowWithTheFileAndStayCapped) {
    EXPECT_EQ(blockSizeFor(4u << 20), 4096u);
    EXPECT_EQ(blockSizeFor(512u << 20), 4096u);
    EXPECT_EQ(blockSizeFor(std::uint64_t{1} << 30), 4096u);
    EXPECT_EQ(blockSizeFor(std::uint64_t{2} << 30), 8192u);
    const std::uint64_t huge = std::uint64_t{1} << 38;
    EXPECT_LE(huge / blockSizeFor(huge), maxMapBlocks);
}

// A map of 256 MiB is smaller than the 459,135-byte control file zsync
// wrote for the same file.
TEST(BlockMap, MapOfALargeFileIsSmall) {
    const std::uint64_t size = 256u << 20;
    const std::uint32_t blockSize = blockSizeFor(size);
    const std::optional<std::uint64_t> length =
        blockMapLength(size, std::countr_zero(blockSize), strongBytesFor(size, blockSize));
    ASSERT_TRUE(length);
    EXPECT_LT(*length, 459'135u);
}

TEST(BlockMap, RefusesHostileMaps) {
    TemporaryFolder folder;
    const std::string content = randomBytes(20'000, 3);
    const std::string good = mapOf(folder, content);
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t listedSize;
        const char* reason;
    };
    std::string otherMagic = good;
    otherMagic[0] = 'X';
    std::string newerVersion = good;
    newerVersion[4] = 2;
    std::string tinyBlocks = good;
    tinyBlocks[5] = 0;  // a block of one byte; a shift cannot say 0 bytes
    std::string hugeBlocks = good;
    hugeBlocks[5] = 40;
    std::string longStrong = good;
    longStrong[6] = 16;
    std::string hugeCount = good;  // a file of 2^60 bytes: a billion blocks
    setLittle(hugeCount, 7, std::uint64_t{1} << 60, 8);
    const Case cases[] = {
        {"empty", "", content.size(), "not a block map"},
        {"header cut", good.substr(0, 10), content.size(), "not a block map"},
        {"other magic", otherMagic, content.size(), "not a block map"},
        {"newer version", newerVersion, content.size(), "version 2"},
        {"wrong file size", good, content.size() + 1, "listed file has"},
        {"truncated", good.substr(0, good.size() - 1), content.size(), "expected"},
        {"trailing byte", good + "x", content.size(), "expected"},
        {"block size 0", tinyBlocks, content.size(), "out of bounds"},
        {"block size 2^40", hugeBlocks, content.size(), "out of bounds"},
        {"strong of 16 bytes", longStrong, content.size(), "out of bounds"},
        {"huge block count", hugeCount, std::uint64_t{1} << 60, "out of bounds"},
    };
    for (const Case& test : cases) {
        std::string error;
        EXPECT_FALSE(parseBlockMap(test.bytes, test.listedSize, error)) << test.name;
        EXPECT_NE(error.find(test.reason), std::string::npos)
            << test.name << ": expected a reason with '" << test.reason << "', got '" << error
            << "'";
    }
}

// The new file built as the download builds it: the missing ranges fetched
// first (here cut from the new file itself), then the whole file written.
struct Rebuilt {
    std::string content;
    std::uint64_t fetched = 0;
};

Rebuilt rebuild(const TemporaryFolder& folder, const std::string& oldContent,
                const std::string& newContent) {
    const std::string bytes = mapOf(folder, newContent);
    std::string error;
    const std::optional<BlockMap> map = parseBlockMap(bytes, newContent.size(), error);
    EXPECT_TRUE(map) << error;
    writeFile(folder / "old", oldContent);
    const auto sources = findLocalBlocks(*map, folder / "old", error);
    EXPECT_TRUE(sources) << error;
    std::string fetched;
    Rebuilt rebuilt;
    for (const ByteRange& range : missingRanges(*map, *sources)) {
        fetched += newContent.substr(range.first, range.length());
        rebuilt.fetched += range.length();
    }
    writeFile(folder / "fetched", fetched);
    const auto digests = writeFromBlocks(*map, *sources, folder / "old", folder / "fetched",
                                         folder / "new", error, DigestSet::Md5AndSha256);
    EXPECT_TRUE(digests) << error;
    rebuilt.content = readFile(folder / "new");
    RunningMd5 expected;
    expected.add(newContent.data(), newContent.size());
    EXPECT_EQ(digests.value_or(FileDigests{}).md5, expected.hex())
        << "the digest taken while completing";
    EXPECT_EQ(digests.value_or(FileDigests{}).sha256, sha256Hex(newContent));
    return rebuilt;
}

TEST(BlockMatch, ChangeShapesRebuildTheNewFileFetchingLittle) {
    const std::string old = randomBytes(200'000, 4);  // 4 KiB blocks: 49 of them
    const std::size_t block = blockSizeFor(old.size());
    const std::string fresh = randomBytes(5000, 5);
    auto overwritten = [&](std::size_t at, std::size_t count) {
        std::string changed = old;
        changed.replace(at, count, fresh.substr(0, count));
        return changed;
    };
    const std::string middle = old.substr(block * 10, block);
    struct Case {
        const char* name;
        std::string oldContent;
        std::string newContent;
        std::uint64_t mostFetched;
    };
    const Case cases[] = {
        {"unchanged", old, old, 0},
        {"first block changed", old, overwritten(0, 10), block},
        {"last byte changed", old, overwritten(old.size() - 1, 1), block},
        {"middle block changed", old, overwritten(block * 25 + 7, 100), block},
        {"insertion shifts the rest", old, old.substr(0, 100'001) + fresh + old.substr(100'001),
         3 * block + fresh.size()},
        {"deletion shifts the rest", old, old.substr(0, 70'000) + old.substr(73'333), 2 * block},
        {"a block twice", old, old.substr(0, block * 20) + middle + old.substr(block * 20), block},
        {"moved to the front", old, old.substr(150'000) + old.substr(0, 150'000), 2 * block},
        {"shrank", old, old.substr(0, 123'457), block},
        {"grew", old, old + fresh, block + fresh.size()},
        {"equal blocks", std::string(4u << 20, '\0'), std::string(4u << 20, '\0') + "end", 3},
        {"empty new file", old, "", 0},
        {"one-byte new file", old, old.substr(0, 1), 1},
        {"from an empty old file", "", old.substr(0, 5000), 5000},
        {"old file shorter than a block", old.substr(0, 100), old.substr(0, 5000), 5000},
    };
    for (const Case& test : cases) {
        TemporaryFolder folder;
        const Rebuilt rebuilt = rebuild(folder, test.oldContent, test.newContent);
        EXPECT_TRUE(rebuilt.content == test.newContent) << test.name << ": content differs";
        EXPECT_LE(rebuilt.fetched, test.mostFetched) << test.name;
    }
}

// A map that claims blocks the old file cannot have still gives a file of
// the listed size, with everything fetched.
TEST(BlockMatch, UnrelatedOldFileFetchesEverything) {
    TemporaryFolder folder;
    const std::string newContent = randomBytes(50'000, 6);
    const Rebuilt rebuilt = rebuild(folder, randomBytes(50'000, 7), newContent);
    EXPECT_TRUE(rebuilt.content == newContent);
    EXPECT_EQ(rebuilt.fetched, newContent.size());
}

TEST(BlockMatch, MissingOldFileIsAnError) {
    TemporaryFolder folder;
    const std::string bytes = mapOf(folder, randomBytes(5000, 8));
    std::string error;
    const auto map = parseBlockMap(bytes, 5000, error);
    ASSERT_TRUE(map);
    EXPECT_FALSE(findLocalBlocks(*map, folder / "absent", error));
    EXPECT_NE(error.find("could not open"), std::string::npos) << error;
}

}  // namespace
