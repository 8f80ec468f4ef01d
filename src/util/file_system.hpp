#pragma once
// Folder helpers for the update engine and the window: making every folder
// along a path, emptying or pruning a folder tree, and listing one folder.
// Paths use '/' separators. Nothing here follows a symbolic link found
// inside a tree: a link is never descended into and its target is never
// touched. DirectoryListing takes the folder a caller passes in as it is,
// even when that path is a link. No helper throws; results are bools and
// optionals.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// Makes every folder that ends before a '/' of the path, from the first
// component on; what follows the last '/' is taken as a file name and is not
// made, so "a/b/" makes b too and "a/b/c.pbo" makes a and a/b. A path without
// '/' is made as one folder. A folder that already exists (or a file standing
// in its place) is passed over; any other failure ends the walk with false.
// An empty path gives false.
bool createDirectories(const std::filesystem::path& path);

enum class RemoveFiles { No, Yes };
enum class KeepTop { No, Yes };

// Walks the folder depth first. With RemoveFiles::Yes every file (and every
// symbolic link, as a link) is deleted and every sub-folder removed; with
// RemoveFiles::No nothing but empty folders is removed, and a folder that
// still holds a file makes the result false for itself and its ancestors.
// KeepTop::Yes leaves the given folder itself in place. True when everything
// that was to be removed is gone. A folder that cannot be listed is reported
// on stderr; with KeepTop::Yes that alone is not a failure. A symbolic link
// given as the folder is treated like a link inside a tree: never listed,
// removed (as a link) only with RemoveFiles::Yes and KeepTop::No.
bool removeTree(const std::filesystem::path& folder, RemoveFiles removeFiles, KeepTop keepTop);

// A symbolic link is Other, whatever it points at; so are sockets, pipes and
// devices.
enum class EntryKind { File, Folder, Other };

struct DirectoryEntry {
    std::string name;
    EntryKind kind;
};

// The entries of one folder, each once, in the order the system gives them;
// "." and ".." are never returned.
class DirectoryListing {
public:
    // None for an empty path, a missing folder or anything that cannot be
    // listed.
    static std::optional<DirectoryListing> open(const std::filesystem::path& folder);
    // The same, keeping the reason of a failure.
    static std::optional<DirectoryListing> open(const std::filesystem::path& folder,
                                                std::error_code& error);

    // The next entry, or none at the end (a read error also ends the listing).
    std::optional<DirectoryEntry> next();

private:
    explicit DirectoryListing(std::filesystem::directory_iterator iterator);
    std::filesystem::directory_iterator iterator_;
};

// The whole content of a file; false when it cannot be opened or read.
bool readWholeFile(const std::filesystem::path& path, std::string& content);
