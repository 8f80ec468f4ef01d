#pragma once
// A folder that is a small volume of its own, for the faults of a full disk
// and of a read-only file system: on Linux a tmpfs mounted on the folder
// (root, or a user allowed to mount), unmounted with the object. Where no
// volume can be made, mounted() is false, skipReason() says why, and the
// folder is left as it was.

#include <cstdint>
#include <filesystem>
#include <string>

class SmallVolume {
public:
    // `folder` must exist.
    SmallVolume(const std::filesystem::path& folder, std::uint64_t bytes);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& skipReason() const { return skipReason_; }

    // Makes the volume read-only, or writable again; false when refused.
    bool setReadOnly(bool readOnly);

private:
    std::filesystem::path folder_;
    std::uint64_t bytes_ = 0;
    bool mounted_ = false;
    std::string skipReason_;
};
