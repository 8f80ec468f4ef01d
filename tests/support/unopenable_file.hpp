#pragma once
// A regular file that exists but that the run under test cannot open, not
// even as root: on Linux a file without permission bits, which the thread
// that makes it, and the threads it starts while the object lives, may not
// open; on Windows a file held open with no sharing. Removed with the object.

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
