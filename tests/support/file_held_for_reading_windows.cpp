/*
 * Opens the existing file for reading and shares it for reading only, so other opens for writing
 * or deletion fail until the handle is closed.
 */
#include <windows.h>

#include "support/file_held_for_reading.hpp"

FileHeldForReading::FileHeldForReading(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any failure to open leaves handle_ at -1, so held() is false.
    if (file == INVALID_HANDLE_VALUE) {
        skipReason_ = "cannot hold " + path.string() + " open";
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileHeldForReading::~FileHeldForReading() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}
