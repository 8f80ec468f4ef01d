#pragma once
// A file-system entry that exists but that nobody else can open as a file,
// not even root: on Linux a Unix socket bound at the path, on Windows a file
// held open with no sharing. Closed and removed with the object.

#include <cstdint>
#include <filesystem>

class UnopenableFile {
public:
    // Throws std::runtime_error when the entry cannot be made.
    explicit UnopenableFile(const std::filesystem::path& path);
    ~UnopenableFile() { close(); }
    UnopenableFile(const UnopenableFile&) = delete;
    UnopenableFile& operator=(const UnopenableFile&) = delete;

    // Lets go of the entry and removes it.
    void close();

private:
    std::filesystem::path path_;
    std::intptr_t handle_ = -1;
};
