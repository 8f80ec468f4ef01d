/*
 * Windows side of UnopenableFile: the file is created and held open with share mode 0, so every
 * other open fails until close() releases the handle and removes the file.
 */
#include <windows.h>

#include <stdexcept>

#include "support/unopenable_file.hpp"

UnopenableFile::UnopenableFile(const std::filesystem::path& path) : path_(path) {
    std::filesystem::create_directories(path.parent_path());
    // CREATE_NEW fails if the path already exists, which throws instead of holding a file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold a file at " + path.string());
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

void UnopenableFile::close() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = -1;
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}
