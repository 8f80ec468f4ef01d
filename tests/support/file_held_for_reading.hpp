#pragma once
// An existing file held open by another program that lets others read it but
// not write, rename or delete it, as a virus scanner does: on Windows a
// handle shared for reading only. POSIX has no such lock, so there held()
// is false and skipReason() says why. Let go of with the object.

#include <cstdint>
#include <filesystem>
#include <string>

class FileHeldForReading {
public:
    explicit FileHeldForReading(const std::filesystem::path& path);
    ~FileHeldForReading();
    FileHeldForReading(const FileHeldForReading&) = delete;
    FileHeldForReading& operator=(const FileHeldForReading&) = delete;

    bool held() const { return handle_ != -1; }
    const std::string& skipReason() const { return skipReason_; }

private:
    std::intptr_t handle_ = -1;
    std::string skipReason_;
};
