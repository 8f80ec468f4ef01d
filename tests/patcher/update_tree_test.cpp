// Every name an update tree and the downloads in progress use, compared
// whole: servers, `kestrel publish`, older launchers and the partials of an
// earlier run rely on each of them, so none may change unnoticed.

#include "patcher/tree/update_tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "patcher/tree/checksum_list.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "patcher/tree/listed_path.hpp"

namespace {

using Names = std::vector<std::pair<std::string, std::string>>;

// Each appended to a server's base address.
Names serverNames() {
    // Both tests read this one list, so the slash and uniqueness rules are checked on exactly the
    // names compared whole below.
    return {
        {"game root", std::string(UpdateTree::gameRoot)},
        {"links file", std::string(UpdateTree::linksFile)},
        {"patch info", std::string(UpdateTree::patchInfoFile)},
        {"patch info signature", std::string(UpdateTree::patchInfoSignatureFile)},
        {"checksum list", std::string(UpdateTree::checksumsFile)},
        {"game files folder", std::string(UpdateTree::remoteFilesFolder)},
        {"published launcher", std::string(UpdateTree::publishedLauncherFile)},
        {"block maps folder", std::string(UpdateTree::blockMapsFolder)},
    };
}

TEST(UpdateTree, EveryNameIsTheOneTreesAndGameFoldersHold) {
    // A backslash separator and a space in the path exercise the address encoding; size 42 and the
    // digest form the partial's stem "digest-42".
    ChecksumEntry entry;
    entry.path = "data\\my file.pbo";
    entry.size = 42;
    entry.digest = "0123456789abcdef0123456789abcdef";
    ChecksumEntry unverifiable = entry;
    // A digest holding path characters must still give one plain file name inside the partial
    // folder, as the expected value shows.
    unverifiable.digest = "../X";
    const std::filesystem::path game = "game";
    // The three side files share the partial's stem and differ only in the extensions .map,
    // .ranges and .delta.
    const DeltaSideFiles sideFiles = deltaSideFilesOf(game, entry);

    Names names = serverNames();
    const Names inProgress = {
        {"listed file's address", remoteUrlOf("http://h/dayz", entry.path)},
        {"partial folder", partialFolderOf(game).generic_string()},
        {"partial file", partialPathOf(game, entry).generic_string()},
        {"partial of a digest that never verifies",
         partialPathOf(game, unverifiable).generic_string()},
        {"block map being read", sideFiles.map.generic_string()},
        {"fetched ranges", sideFiles.fetched.generic_string()},
        {"file built from blocks", sideFiles.built.generic_string()},
    };
    // Appended so that a single comparison covers every name, and a mismatch prints the label
    // beside it.
    names.insert(names.end(), inProgress.begin(), inProgress.end());

    const Names expected = {
        {"game root", "/dayz"},
        {"links file", "/news.txt"},
        {"patch info", "/latest.txt"},
        {"patch info signature", "/latest.txt.sig"},
        {"checksum list", "/checksums.txt"},
        {"game files folder", "/DZKestrelmor"},
        {"published launcher", "/Launcher.exe"},
        {"block maps folder", "/blockmaps"},
        {"listed file's address", "http://h/dayz/DZKestrelmor/data/my%20file.pbo"},
        {"partial folder", "game/.kestrel-partial"},
        {"partial file", "game/.kestrel-partial/0123456789abcdef0123456789abcdef-42.part"},
        {"partial of a digest that never verifies", "game/.kestrel-partial/x2e2e2f58-42.part"},
        {"block map being read", "game/.kestrel-partial/0123456789abcdef0123456789abcdef-42.map"},
        {"fetched ranges", "game/.kestrel-partial/0123456789abcdef0123456789abcdef-42.ranges"},
        {"file built from blocks",
         "game/.kestrel-partial/0123456789abcdef0123456789abcdef-42.delta"},
    };
    // Comparing pairs also checks order and labels, so a renamed, missing or reordered entry
    // fails.
    EXPECT_EQ(names, expected);
}

TEST(UpdateTree, ServerNamesStartWithASlashEndWithoutOneAndDiffer) {
    std::set<std::string> seen;
    for (const auto& [what, name] : serverNames()) {
        // At least two characters keep "/" alone out, so the first and last character checks look
        // at different characters; ASSERT stops before indexing a shorter name.
        ASSERT_GE(name.size(), 2u) << what;
        EXPECT_EQ(name.front(), '/') << what << ": " << name;
        EXPECT_NE(name.back(), '/') << what << ": " << name;
        // insert returns false as its second value when the name was already seen, which flags a
        // duplicate.
        EXPECT_TRUE(seen.insert(name).second) << what << ": " << name << " twice";
    }
}

}  // namespace
