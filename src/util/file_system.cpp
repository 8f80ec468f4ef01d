#include "util/file_system.hpp"

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// Windows takes '\\' and '/' alike; elsewhere only '/' separates.
constexpr std::string_view separators = fs::path::preferred_separator == '/' ? "/" : "/\\";

bool createDirectories(const fs::path& path) {
    const std::string text = path.string();
    if (text.empty()) {
        return false;
    }
    const std::size_t lastSeparator = text.find_last_of(separators);
    std::size_t position = 0;
    for (;;) {
        std::size_t separator = std::string::npos;
        if (position + 1 < text.size()) {
            separator = text.find_first_of(separators, position + 1);
        }
        const std::string prefix = text.substr(0, separator);
        std::error_code error;
        fs::create_directory(prefix, error);
        // An existing entry (a folder, or a file whose open fails later) and
        // a refused folder are passed over; the walk goes on to the next one.
        if (error && error != std::errc::file_exists && error != std::errc::permission_denied) {
            return false;
        }
        if (separator == std::string::npos || separator >= lastSeparator) {
            return true;
        }
        position = separator;
    }
}

std::optional<DirectoryListing> DirectoryListing::open(const fs::path& folder) {
    std::error_code error;
    return open(folder, error);
}

std::optional<DirectoryListing> DirectoryListing::open(const fs::path& folder,
                                                       std::error_code& error) {
    error.clear();
    if (folder.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    fs::directory_iterator iterator(folder, error);
    if (error) {
        return std::nullopt;
    }
    return DirectoryListing(std::move(iterator));
}

DirectoryListing::DirectoryListing(fs::directory_iterator iterator)
    : iterator_(std::move(iterator)) {}

std::optional<DirectoryEntry> DirectoryListing::next() {
    if (iterator_ == fs::directory_iterator()) {
        return std::nullopt;
    }
    const fs::directory_entry& entry = *iterator_;
    DirectoryEntry result{entry.path().filename().string(), EntryKind::Other};
    std::error_code error;
    // A link is reported as itself, never as its target. The kind the
    // listing gave is used when the system gave one, so that a folder of
    // thousands of files is not looked at file by file.
    if (!entry.is_symlink(error) && !error) {
        if (entry.is_directory(error)) {
            result.kind = EntryKind::Folder;
        } else if (!error && entry.is_regular_file(error)) {
            result.kind = EntryKind::File;
        }
    }
    iterator_.increment(error);
    if (error) {
        iterator_ = fs::directory_iterator();
    }
    return result;
}

bool removeTree(const fs::path& folder, RemoveFiles removeFiles, KeepTop keepTop) {
    std::error_code error;
    if (fs::is_symlink(folder, error)) {
        // A link given as the folder is treated like a link inside a tree:
        // never followed, removed itself only when removing files.
        if (removeFiles == RemoveFiles::No || keepTop == KeepTop::Yes) {
            return false;
        }
        return fs::remove(folder, error);
    }
    bool result = true;
    std::optional<DirectoryListing> listing = DirectoryListing::open(folder, error);
    if (!listing) {
        std::cerr << folder.string() << ": " << error.message() << '\n';
    } else {
        while (std::optional<DirectoryEntry> entry = listing->next()) {
            const fs::path joined = folder / entry->name;
            if (entry->kind == EntryKind::Folder) {
                if (!removeTree(joined, removeFiles, KeepTop::No)) {
                    result = false;
                }
            } else if (removeFiles == RemoveFiles::Yes) {
                // fs::remove deletes a symbolic link itself, never its target.
                if (!fs::remove(joined, error)) {
                    result = false;
                }
            } else {
                result = false;
            }
        }
    }
    if (keepTop == KeepTop::No && (!listing || result || removeFiles == RemoveFiles::Yes)) {
        // Only ever an empty folder: a file given as the folder stays.
        if (!fs::is_directory(fs::symlink_status(folder, error)) || !fs::remove(folder, error)) {
            result = false;
        }
    }
    return result;
}

bool readWholeFile(const fs::path& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // In blocks rather than a character at a time: a checksum list of a
    // million files is 67 MB.
    content.clear();
    std::vector<char> block(1 << 16);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        content.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    return !in.bad();
}
