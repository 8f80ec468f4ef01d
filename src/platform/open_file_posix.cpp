/*
 * Implements the file helpers with POSIX descriptors: stdio calls for openFile, its size and its
 * seek, and raw open, read and close for ReadingFile. OpenFolder keeps a directory descriptor in
 * its Handle and opens each name relative to it with openat. ReadingFile owns its descriptor and
 * closes it once; after a move the source holds -1, so it closes nothing.
 */
#include "platform/open_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::optional<std::uint64_t> openFileSize(std::FILE* file) {
    struct stat status {};
    // A negative st_size is refused, so the cast below never turns it into a huge unsigned size.
    if (::fstat(::fileno(file), &status) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool seekFile(std::FILE* file, std::uint64_t offset) {
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

ReadingFile::ReadingFile(ReadingFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

ReadingFile& ReadingFile::operator=(ReadingFile&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before the other's is taken; the self check keeps a
        // self-move from closing the descriptor it would then keep.
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

ReadingFile::~ReadingFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::size_t ReadingFile::read(void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer, count);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        // An interrupted read is retried; any other error returns 0 just as the end of the file
        // does, so callers cannot tell the two apart.
        if (errno != EINTR) {
            return 0;
        }
    }
}

std::optional<ReadingFile> openForReading(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_size < 0) {
        // The file stays open and readable when only its size is unknown.
        return ReadingFile(descriptor, std::nullopt);
    }
    return ReadingFile(descriptor, static_cast<std::uint64_t>(status.st_size));
}

struct OpenFolder::Handle {
    explicit Handle(int descriptor) : descriptor(descriptor) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { ::close(descriptor); }

    int descriptor;
};

OpenFolder::OpenFolder(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;
OpenFolder::~OpenFolder() = default;

std::optional<OpenFolder> OpenFolder::open(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    return OpenFolder(std::make_unique<Handle>(descriptor));
}

std::optional<ReadingFile> OpenFolder::openRegularFile(std::string_view name) const {
    const std::string text(name);
    // Not blocking: a pipe put in a file's place is seen as one, not waited on.
    const int descriptor = ::openat(handle_->descriptor, text.c_str(),
                                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        return std::nullopt;
    }
    // Wrapped at once so the destructor closes the descriptor on each early return below, such as
    // for a directory or a pipe that did open.
    ReadingFile file(descriptor, std::nullopt);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        return std::nullopt;
    }
    file.size_ = static_cast<std::uint64_t>(status.st_size);
    return file;
}
