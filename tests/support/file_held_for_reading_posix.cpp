/*
 * Holds nothing on POSIX; the object only records why tests must skip.
 */
#include "support/file_held_for_reading.hpp"

FileHeldForReading::FileHeldForReading(const std::filesystem::path&) {
    skipReason_ = "POSIX has no lock that keeps others from writing or renaming a file";
}

FileHeldForReading::~FileHeldForReading() = default;
