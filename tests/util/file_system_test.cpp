/*
 * Tests the file-system helpers on real trees in temporary folders: createDirectories, removeTree
 * under each RemoveFiles and KeepTop pairing, DirectoryListing and readWholeFile. makeTree builds
 * a tree from relative names, and describeTree reads the disk back into one sorted string, so one
 * assertion compares a whole tree. Links are made with std::filesystem to check that removal and
 * listing treat a link as an entry of its own.
 */
#include "util/file_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/test_files.hpp"

namespace fs = std::filesystem;

namespace {

// Every entry below the folder as "relative/path" plus "/" for folders and
// "@" for links, sorted: a readable picture of a tree for assertions.
std::string describeTree(const fs::path& top) {
    std::vector<std::string> names;
    // With default options the iterator does not descend into linked folders, so a link appears
    // once and its target is never listed through it.
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        // generic_string uses forward slashes on every platform, so expected strings need no
        // per-system form.
        std::string name = it->path().lexically_relative(top).generic_string();
        // The link test must come first: is_directory follows the link, so a link to a folder
        // would otherwise be marked with "/".
        if (it->is_symlink()) {
            name += "@";
        } else if (it->is_directory()) {
            name += "/";
        }
        names.push_back(name);
    }
    // Iteration order is unspecified, so names are sorted. Each name is followed by one blank, and
    // an empty tree gives an empty string.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) {
        text += name + " ";
    }
    return text;
}

// A name ending in "/" becomes a folder. Any other name becomes a file holding "x", after its
// parent folders are made.
void makeTree(const fs::path& top, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        if (entry.ends_with("/")) {
            fs::create_directories(top / entry);
        } else {
            fs::create_directories((top / entry).parent_path());
            writeFile(top / entry, "x");
        }
    }
}

TEST(CreateDirectories, MakesEveryFolderBeforeTheLastSeparator) {
    struct Case {
        const char* name;
        std::string relative;
        std::string expectedTree;
    };
    // "Games/X" makes only Games, because X follows the last separator, while "Games/X/" makes
    // both. A doubled separator adds no empty step, and a name with no separator at all is made as
    // a folder.
    const Case cases[] = {
        {"file path", "Games/X/data/a.pbo", "Games/ Games/X/ Games/X/data/ "},
        {"trailing slash", "Games/X/", "Games/ Games/X/ "},
        {"no trailing slash", "Games/X", "Games/ "},
        {"no separator", "single", "single/ "},
        {"doubled separator", "a//b/", "a/ a/b/ "},
    };
    // The working folder is restored before asserting and before the temporary folder is removed,
    // so later cases do not run inside a deleted folder.
    const fs::path previous = fs::current_path();
    for (const Case& c : cases) {
        TemporaryFolder folder;
        // Relative paths are made below the current folder.
        fs::current_path(folder.path());
        EXPECT_TRUE(createDirectories(c.relative)) << "case " << c.name;
        fs::current_path(previous);
        EXPECT_EQ(describeTree(folder.path()), c.expectedTree) << "case " << c.name;
    }
    TemporaryFolder folder;
    // An absolute path is used as it stands, and the final x.pbo again makes no folder.
    EXPECT_TRUE(createDirectories(folder / "absolute/path/x.pbo"));
    EXPECT_EQ(describeTree(folder.path()), "absolute/ absolute/path/ ");
}

TEST(CreateDirectories, EmptyPathFailsAndExistingFoldersAreFine) {
    // An empty path fails. Existing a and a/b cause no failure, and only c is added.
    EXPECT_FALSE(createDirectories(""));
    TemporaryFolder folder;
    fs::create_directories(folder / "a/b");
    EXPECT_TRUE(createDirectories(folder / "a/b/c/"));
    EXPECT_EQ(describeTree(folder.path()), "a/ a/b/ a/b/c/ ");
}

TEST(CreateDirectories, FileInPlaceOfLastFolderIsPassedOver) {
    TemporaryFolder folder;
    writeFile(folder / "data", "a file");
    // The folder cannot be made; the walk still succeeds and the later file
    // open is what fails.
    EXPECT_TRUE(createDirectories(folder / "data/"));
    EXPECT_TRUE(fs::is_regular_file(folder / "data"));
    // A folder needed below that file cannot be made at all.
    EXPECT_FALSE(createDirectories(folder / "data/sub/x.pbo"));
}

TEST(RemoveTree, FlagCombinations) {
    struct Case {
        const char* name;
        RemoveFiles removeFiles;
        KeepTop keepTop;
        bool expectedResult;
        bool topRemains;
        std::string expectedTree;  // below the top, when it remains
    };
    const std::vector<std::string> tree = {"a.txt", "sub/b.txt", "x/y/", "z/f.txt", "e/"};
    // In this tree, sub and z hold files while x, x/y and e are empty. Pruning with
    // RemoveFiles::No removes just those three and reports false, since the top cannot go, with
    // either KeepTop value.
    const Case cases[] = {
        {"empty the folder", RemoveFiles::Yes, KeepTop::Yes, true, true, ""},
        {"remove everything", RemoveFiles::Yes, KeepTop::No, true, false, ""},
        {"prune empty folders", RemoveFiles::No, KeepTop::No, false, true,
         "a.txt sub/ sub/b.txt z/ z/f.txt "},
        {"prune below the top", RemoveFiles::No, KeepTop::Yes, false, true,
         "a.txt sub/ sub/b.txt z/ z/f.txt "},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const fs::path top = folder / "top";
        makeTree(top, tree);
        EXPECT_EQ(removeTree(top, c.removeFiles, c.keepTop), c.expectedResult) << "case " << c.name;
        EXPECT_EQ(fs::exists(top), c.topRemains) << "case " << c.name;
        if (c.topRemains) {
            EXPECT_EQ(describeTree(top), c.expectedTree) << "case " << c.name;
        }
    }
}

TEST(RemoveTree, PruningRemovesAFolderOfOnlyEmptyFolders) {
    TemporaryFolder folder;
    const fs::path top = folder / "game";
    makeTree(top, {"x/y/", "x/w/v/", "deep/er/still/f.pbo"});
    // x holds only empty folders, so pruning removes all of it, x included, and reports true.
    // Pruning the top then reports false and keeps every folder on the path to f.pbo.
    EXPECT_TRUE(removeTree(top / "x", RemoveFiles::No, KeepTop::No));
    EXPECT_FALSE(removeTree(top, RemoveFiles::No, KeepTop::No));
    EXPECT_EQ(describeTree(top), "deep/ deep/er/ deep/er/still/ deep/er/still/f.pbo ");
}

TEST(RemoveTree, MissingFolder) {
    TemporaryFolder folder;
    // A missing folder counts as done when the top is to be kept, but removing it outright reports
    // false.
    EXPECT_TRUE(removeTree(folder / "missing", RemoveFiles::Yes, KeepTop::Yes));
    EXPECT_FALSE(removeTree(folder / "missing", RemoveFiles::Yes, KeepTop::No));
}

TEST(RemoveTree, AFileGivenAsTheFolderIsNeverDeleted) {
    TemporaryFolder folder;
    writeFile(folder / "file", "keep");
    // Even with RemoveFiles::Yes and KeepTop::No, a regular file given as the top is refused and
    // keeps its content.
    EXPECT_FALSE(removeTree(folder / "file", RemoveFiles::Yes, KeepTop::No));
    EXPECT_EQ(readFile(folder / "file"), "keep");
}

TEST(RemoveTree, SymbolicLinksAreNeverFollowed) {
    // Both modes run on the same layout: a linked folder inside sub and a linked file at the top,
    // both pointing outside. Removing files deletes the links themselves; pruning keeps them, so
    // sub stays too.
    for (RemoveFiles removeFiles : {RemoveFiles::Yes, RemoveFiles::No}) {
        TemporaryFolder folder;
        const std::string label = removeFiles == RemoveFiles::Yes ? "removing files" : "pruning";
        makeTree(folder / "outside", {"precious.txt", "empty/"});
        makeTree(folder / "top", {"sub/"});
        fs::create_directory_symlink(folder / "outside", folder / "top/sub/folder-link");
        fs::create_symlink(folder / "outside/precious.txt", folder / "top/file-link");

        const bool result = removeTree(folder / "top", removeFiles, KeepTop::Yes);

        EXPECT_EQ(describeTree(folder / "outside"), "empty/ precious.txt ")
            << label << ": the link targets must stay untouched";
        if (removeFiles == RemoveFiles::Yes) {
            EXPECT_TRUE(result) << label;
            EXPECT_EQ(describeTree(folder / "top"), "") << label << ": links go, as links";
        } else {
            EXPECT_FALSE(result) << label << ": a link is not an empty folder";
            EXPECT_EQ(describeTree(folder / "top"), "file-link@ sub/ sub/folder-link@ ") << label;
        }
    }
}

TEST(RemoveTree, LinkGivenAsTheFolderIsNotFollowed) {
    TemporaryFolder folder;
    makeTree(folder / "outside", {"precious.txt"});
    fs::create_directory_symlink(folder / "outside", folder / "link");
    // When the top is to be kept, or when only pruning, a link given as the top is refused and
    // left in place. RemoveFiles::Yes with KeepTop::No deletes just the link.
    EXPECT_FALSE(removeTree(folder / "link", RemoveFiles::Yes, KeepTop::Yes));
    EXPECT_FALSE(removeTree(folder / "link", RemoveFiles::No, KeepTop::No));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_TRUE(removeTree(folder / "link", RemoveFiles::Yes, KeepTop::No));
    EXPECT_FALSE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(describeTree(folder / "outside"), "precious.txt ");
}

TEST(DirectoryListing, ListsEachEntryOnceWithItsKind) {
    TemporaryFolder folder;
    makeTree(folder.path(), {"a.pbo", "addons/", "name with blanks.txt"});
    fs::create_directory_symlink(folder / "addons", folder / "link-to-folder");
    fs::create_symlink(folder / "missing", folder / "dangling");

    // open gives an empty optional on failure; next yields entries until it returns an empty
    // optional.
    auto listing = DirectoryListing::open(folder.path());
    ASSERT_TRUE(listing.has_value());
    std::set<std::string> seen;
    // A link reports neither file nor folder, whether its target is a folder or missing. Inserting
    // into the set catches any name given twice.
    while (auto entry = listing->next()) {
        const char* kind = entry->kind == EntryKind::File     ? "file"
                           : entry->kind == EntryKind::Folder ? "folder"
                                                              : "other";
        EXPECT_TRUE(seen.insert(entry->name + "=" + kind).second) << entry->name << " twice";
    }
    EXPECT_EQ(seen,
              (std::set<std::string>{"a.pbo=file", "addons=folder", "name with blanks.txt=file",
                                     "link-to-folder=other", "dangling=other"}));
    EXPECT_FALSE(listing->next().has_value()) << "a finished listing stays finished";
}

TEST(DirectoryListing, EmptyFolderAndFailures) {
    TemporaryFolder folder;
    fs::create_directory(folder / "empty");
    writeFile(folder / "file", "x");
    auto empty = DirectoryListing::open(folder / "empty");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->next().has_value()) << "no '.' or '..' entries";

    // An empty path, a missing name and a regular file all fail to open.
    for (const fs::path& path : {fs::path(), folder / "missing", folder / "file"}) {
        EXPECT_FALSE(DirectoryListing::open(path).has_value()) << "opening '" << path << "'";
    }
}

TEST(ReadWholeFile, GivesEveryByteOrFails) {
    TemporaryFolder folder;
    // Longer than one block of the reader, with every byte value.
    std::string many;
    // Because 7 is odd, index * 7 % 256 visits all 256 byte values, zero included, in every run of
    // 256 indexes.
    for (std::size_t index = 0; index < 200'000; ++index) {
        many += static_cast<char>(index * 7 % 256);
    }
    writeFile(folder / "many.bin", many);
    writeFile(folder / "empty.bin", "");
    fs::create_directory(folder / "sub");

    // The content starts non-empty, so the checks show that a read replaces it rather than
    // appending; the empty file then gives an empty string.
    std::string content = "left over";
    ASSERT_TRUE(readWholeFile(folder / "many.bin", content));
    EXPECT_TRUE(content == many) << "a read of " << content.size() << " bytes";
    ASSERT_TRUE(readWholeFile(folder / "empty.bin", content));
    EXPECT_EQ(content, "");
    EXPECT_FALSE(readWholeFile(folder / "missing.bin", content));
    EXPECT_FALSE(readWholeFile(folder / "sub", content)) << "a folder is no file";
}

}  // namespace
