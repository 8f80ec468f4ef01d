/*
 * Implements the same helpers with the Microsoft C runtime's wide-character calls, so paths reach
 * the system as UTF-16. ReadingFile holds a C runtime descriptor opened in binary mode and not
 * inherited by child processes. OpenFolder only remembers the folder's path: each openRegularFile
 * joins the name to it, checks the entry without following links, then opens the full path through
 * openForReading.
 */
#include "platform/open_file.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <system_error>
#include <utility>

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    // Modes are ASCII, so a byte-for-byte widening is exact.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}

std::optional<std::uint64_t> openFileSize(std::FILE* file) {
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool seekFile(std::FILE* file, std::uint64_t offset) {
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

ReadingFile::ReadingFile(ReadingFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

ReadingFile& ReadingFile::operator=(ReadingFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            _close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

ReadingFile::~ReadingFile() {
    if (descriptor_ >= 0) {
        _close(descriptor_);
    }
}

std::size_t ReadingFile::read(void* buffer, std::size_t count) {
    constexpr std::size_t largest = 1u << 30;  // the C runtime reads an unsigned int at most
    // Each call reads at most 1 GiB: asking for 3 GiB returns no more than 1 GiB and the caller
    // reads again for the rest; an error (-1) comes back as 0, like the end of the file.
    const int got = _read(descriptor_, buffer, static_cast<unsigned int>(std::min(count, largest)));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::optional<ReadingFile> openForReading(const std::filesystem::path& path) {
    const int descriptor = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0 || status.st_size < 0) {
        return ReadingFile(descriptor, std::nullopt);
    }
    return ReadingFile(descriptor, static_cast<std::uint64_t>(status.st_size));
}

// Windows opens by path only here: the folder is remembered, not held.
struct OpenFolder::Handle {
    std::filesystem::path folder;
};

OpenFolder::OpenFolder(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;
OpenFolder::~OpenFolder() = default;

std::optional<OpenFolder> OpenFolder::open(const std::filesystem::path& folder) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is refused; with the error_code
    // overload a missing path gives false, not an exception.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
        return std::nullopt;
    }
    return OpenFolder(std::make_unique<Handle>(Handle{folder}));
}

std::optional<ReadingFile> OpenFolder::openRegularFile(std::string_view name) const {
    const std::filesystem::path path = handle_->folder / std::string(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
        return std::nullopt;
    }
    std::optional<ReadingFile> file = openForReading(path);
    // Unlike openForReading, a file whose size cannot be told is refused here, matching the POSIX
    // version, which returns a size with each file it opens.
    if (!file || !file->size()) {
        return std::nullopt;
    }
    return file;
}
