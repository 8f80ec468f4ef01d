#include <windows.h>

#include "platform/durable_file.hpp"

bool flushFile(const std::filesystem::path& path, std::error_code& error) {
    // Write access is what FlushFileBuffers asks of the handle; sharing
    // everything lets a file another program holds open be flushed too.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error.assign(static_cast<int>(GetLastError()), std::system_category());
        return false;
    }
    const bool flushed = FlushFileBuffers(file) != 0;
    if (!flushed) {
        error.assign(static_cast<int>(GetLastError()), std::system_category());
    } else {
        error.clear();
    }
    CloseHandle(file);
    return flushed;
}

bool flushFolder(const std::filesystem::path&, std::error_code& error) {
    error.clear();
    return true;
}

bool flushTogether(const std::vector<std::filesystem::path>& paths, std::error_code& error) {
    // Flushing a whole volume needs an administrator here: file by file.
    error.clear();
    for (const std::filesystem::path& path : paths) {
        std::error_code status;
        if (std::filesystem::is_directory(path, status)) {
            continue;
        }
        if (!flushFile(path, error)) {
            return false;
        }
    }
    return true;
}

bool startWriteBack(std::FILE* file) {
    return std::fflush(file) == 0;
}
