#pragma once
// Opens a file by its path with C stdio, so that names outside ASCII reach
// the system intact on every platform (on Windows the path goes in as
// UTF-16). The mode is fopen's. Nothing else: no locking, no retry.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

// Null when the file cannot be opened (errno says why).
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// The size of an open file, asked of the file itself rather than of its
// path; none when the system cannot tell.
std::optional<std::uint64_t> openFileSize(std::FILE* file);

// Moves an open file's position to `offset` from its start, past 2 GiB too.
// False when the system refuses.
bool seekFile(std::FILE* file, std::uint64_t offset);

// A file opened for reading with its size, as an open folder gives it.
struct OpenedFile {
    std::FILE* file;
    std::uint64_t size;
};

// A folder held open, so that files in it are opened by name alone: a pack
// of thousands of files in one folder does not walk the path to the folder
// again for each (where the system cannot, the path is joined as usual).
class OpenFolder {
public:
    // None when the folder cannot be opened.
    static std::optional<OpenFolder> open(const std::filesystem::path& folder);

    OpenFolder(OpenFolder&&) noexcept;
    OpenFolder& operator=(OpenFolder&&) noexcept;
    ~OpenFolder();

    // Opens the regular file of that name for reading ("rb"), never through
    // a link and never waiting on a pipe or a device: none for anything else
    // and for what cannot be opened.
    std::optional<OpenedFile> openRegularFile(std::string_view name) const;

private:
    struct Handle;
    explicit OpenFolder(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};
