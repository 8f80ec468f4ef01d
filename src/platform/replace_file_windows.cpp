#include <windows.h>

#include "platform/replace_file.hpp"

bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::error_code& error) {
    // The write-through flag returns only once the move is on the disk.
    if (!MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error.assign(static_cast<int>(GetLastError()), std::system_category());
        return false;
    }
    error.clear();
    return true;
}
