/*
 * Carries out replaceFile with MoveFileExW, which may overwrite an existing target. allowReplacing
 * clears the read-only attribute through GetFileAttributesW and SetFileAttributesW.
 */
#include <windows.h>

#include "platform/replace_file.hpp"

bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::error_code& error) {
    // The write-through flag returns only once the move is on the disk.
    if (!MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // GetLastError is read straight after the failed move and kept in the system category, so
        // the error names the Windows error code.
        error.assign(static_cast<int>(GetLastError()), std::system_category());
        return false;
    }
    error.clear();
    return true;
}

void allowReplacing(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Returns without change when the attributes cannot be read (no file there), the read-only bit
    // is already clear, or the path is a folder.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    // Every other attribute bit is kept; only the read-only bit is masked out.
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}
