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
