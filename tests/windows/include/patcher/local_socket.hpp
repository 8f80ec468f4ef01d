#pragma once
// The Windows stand-in for the tests' LocalSocket: a file held open with no
// sharing, so that it exists but cannot be opened (nor deleted) by anyone
// else. Closed and removed with the object, as on other systems.

// winsock2.h before windows.h: the tests also include cpp-httplib, which
// needs that order.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <filesystem>
#include <stdexcept>

class LocalSocket {
public:
    explicit LocalSocket(const std::filesystem::path& path) : path_(path) {
        std::filesystem::create_directories(path.parent_path());
        handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot hold a file at " + path.string());
        }
    }
    ~LocalSocket() { close(); }
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    void close() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
            std::error_code error;
            std::filesystem::remove(path_, error);
        }
    }

private:
    std::filesystem::path path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
