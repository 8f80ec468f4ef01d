/*
 * Makes no volume on Windows: mounted() stays false and setReadOnly always refuses.
 */
#include "support/small_volume.hpp"

SmallVolume::SmallVolume(const std::filesystem::path& folder, std::uint64_t bytes)
    : folder_(folder), bytes_(bytes) {
    skipReason_ = "no small volume can be made by a test on Windows";
}

SmallVolume::~SmallVolume() = default;

bool SmallVolume::setReadOnly(bool) {
    return false;
}
