/*
 * Mounts a tmpfs of the given byte size over the folder, hiding what the folder held until the
 * destructor detaches the volume. Remounting with or without MS_RDONLY switches read-only on and
 * off.
 */
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/small_volume.hpp"

namespace {

// Used both at mount and at remount, so size and mode stay the same: 1048576 bytes give
// "size=1048576,mode=0755".
std::string optionsFor(std::uint64_t bytes) {
    return "size=" + std::to_string(bytes) + ",mode=0755";
}

}  // namespace

SmallVolume::SmallVolume(const std::filesystem::path& folder, std::uint64_t bytes)
    : folder_(folder), bytes_(bytes) {
    const std::string options = optionsFor(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        skipReason_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallVolume::~SmallVolume() {
    // MNT_DETACH unmounts lazily, so files still open on the volume do not keep the unmount from
    // happening.
    if (mounted_) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

bool SmallVolume::setReadOnly(bool readOnly) {
    if (!mounted_) {
        return false;
    }
    const std::string options = optionsFor(bytes_);
    unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV;
    if (readOnly) {
        flags |= MS_RDONLY;
    }
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", flags, options.c_str()) == 0;
}
