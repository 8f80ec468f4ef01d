/*
 * Tests block maps in a published tree. Publishing writes a block map for each listed game file at
 * or above the threshold, names it by the file's digest, and drops maps whose files are no longer
 * listed. writeBlockMaps fails and names a listed file it cannot read. The fixture publishes its
 * temporary folder's game and launcher into a tree, so each test writes game files before calling
 * publish().
 */
#include "tools/block_maps.hpp"

#include <gtest/gtest.h>

#include <set>

#include "patcher/digest/file_digest.hpp"
#include "patcher/tree/block_map.hpp"
#include "support/test_files.hpp"
#include "tools/publish.hpp"

namespace fs = std::filesystem;

namespace {

// Collects only the file names of the folder's direct entries, so the set can be compared with
// digests used as names.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class PublishedBlockMaps : public ::testing::Test {
public:
    PublishResult publish() {
        PublishRequest request;
        request.gameFolder = folder / "game";
        request.launcherFile = folder / "launcher";
        request.outputTree = folder / "tree";
        request.updateServers = {"http://127.0.0.1:8787"};
        // With a threshold of 10'000, small.txt (9'999 bytes) gets no map while a.pbo (exactly
        // 10'000) gets one, so the limit is inclusive.
        request.blockMapThreshold = 10'000;
        return publishTree(request);
    }

    fs::path maps() const { return folder / "tree" / "dayz" / "blockmaps"; }

    TemporaryFolder folder;
};

// A map per listed file from the threshold on, named by the file's digest
// and describing the file served; maps of files no longer listed go.
TEST_F(PublishedBlockMaps, FollowTheListedLargeFiles) {
    writeFile(folder / "launcher", "launcher");
    writeFile(folder / "game" / "small.txt", std::string(9'999, 's'));
    writeFile(folder / "game" / "addons" / "a.pbo", std::string(10'000, 'a'));
    writeFile(folder / "game" / "addons" / "b.pbo", std::string(50'000, 'b'));
    // This file has the same content, and so the same digest, as b.pbo; one map covers both, which
    // is why two names are expected, not three.
    writeFile(folder / "game" / "addons" / "copy of b.pbo", std::string(50'000, 'b'));
    ASSERT_TRUE(publish().ok);
    const std::string a = fileDigestOfPath(folder / "game" / "addons" / "a.pbo");
    const std::string b = fileDigestOfPath(folder / "game" / "addons" / "b.pbo");
    EXPECT_EQ(namesIn(maps()), (std::set<std::string>{a, b}));
    std::string error;
    const auto map = parseBlockMap(readFile(maps() / b), 50'000, error);
    ASSERT_TRUE(map) << error;
    // The count is the size divided by blockSize, rounded up; a blockSize of 4096, for example,
    // gives 54'095 / 4096 = 13 blocks.
    EXPECT_EQ(map->blockCount(), (50'000 + map->blockSize - 1) / map->blockSize);

    // b changes and a goes: b's new map comes, the two old ones go.
    fs::remove(folder / "game" / "addons" / "a.pbo");
    fs::remove(folder / "game" / "addons" / "copy of b.pbo");
    writeFile(folder / "game" / "addons" / "b.pbo", std::string(50'000, 'c'));
    ASSERT_TRUE(publish().ok);
    const std::string changed = fileDigestOfPath(folder / "game" / "addons" / "b.pbo");
    EXPECT_EQ(namesIn(maps()), (std::set<std::string>{changed}));
}

TEST_F(PublishedBlockMaps, AnUnreadableServedFileFailsThePublish) {
    // The list names a 20'000-byte file, above the threshold, that is absent from the files
    // folder, so writing its map has to read it and fail.
    writeFile(folder / "list", "addons\\gone.pbo\t20000\t0123456789abcdef0123456789abcdef\n");
    std::string error;
    EXPECT_FALSE(writeBlockMaps(folder / "tree" / "dayz", folder / "files",
                                readFile(folder / "list"), 10'000, error));
    EXPECT_NE(error.find("gone.pbo"), std::string::npos) << error;
}

}  // namespace
