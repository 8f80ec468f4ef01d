#pragma once
// Opens a file by its path with C stdio, so that names outside ASCII reach
// the system intact on every platform (on Windows the path goes in as
// UTF-16). The mode is fopen's. Nothing else: no locking, no retry.

#include <cstddef>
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

// A file opened for reading alone, read with the system's own calls rather
// than stdio: stdio keeps every open stream in one list for the whole
// process, and threads hashing thousands of small files would take turns at
// its lock. Closed when dropped.
class ReadingFile {
public:
    ReadingFile(ReadingFile&& other) noexcept;
    ReadingFile& operator=(ReadingFile&& other) noexcept;
    ~ReadingFile();

    // The size the file itself gave when opened; none when it could not tell.
    std::optional<std::uint64_t> size() const { return size_; }

    // Up to `count` bytes from the current position into `buffer`; 0 at the
    // end of the file and on a read error.
    std::size_t read(void* buffer, std::size_t count);

private:
    friend class OpenFolder;
    friend std::optional<ReadingFile> openForReading(const std::filesystem::path& path);
    ReadingFile(int descriptor, std::optional<std::uint64_t> size)
        : descriptor_(descriptor), size_(size) {}

    int descriptor_ = -1;
    std::optional<std::uint64_t> size_;
};

// Opens the file at the path for reading; none when it cannot be opened.
std::optional<ReadingFile> openForReading(const std::filesystem::path& path);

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

    // Opens the regular file of that name for reading, never through a link
    // and never waiting on a pipe or a device, with its size: none for
    // anything else and for what cannot be opened.
    std::optional<ReadingFile> openRegularFile(std::string_view name) const;

private:
    struct Handle;
    explicit OpenFolder(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};
