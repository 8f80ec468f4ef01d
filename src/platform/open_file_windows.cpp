#include "platform/open_file.hpp"

#include <cwchar>
#include <string>

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    // Modes are ASCII, so a byte-for-byte widening is exact.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}
