#include "platform/open_file.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cwchar>
#include <string>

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
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
        return std::nullopt;
    }
    return OpenFolder(std::make_unique<Handle>(Handle{folder}));
}

std::optional<OpenedFile> OpenFolder::openRegularFile(std::string_view name) const {
    const std::filesystem::path path = handle_->folder / std::string(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
        return std::nullopt;
    }
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> size = openFileSize(file);
    if (!size) {
        std::fclose(file);
        return std::nullopt;
    }
    return OpenedFile{file, *size};
}
