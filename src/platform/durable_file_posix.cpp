/*
 * Flushes on POSIX. Single files and folders each get an fsync on a descriptor of their own, while
 * flushTogether syncs the whole file system of the first path it can open, relying on every path
 * lying on one volume.
 */
#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool flushOpened(const std::filesystem::path& path, int flags, std::error_code& error) {
    // Read-only access is enough for fsync. O_CLOEXEC keeps the descriptor from any started
    // program, and O_DIRECTORY makes flushFolder fail on anything but a folder.
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    int result = ::fsync(descriptor);
    // An fsync interrupted by a signal is tried again; any other failure is reported.
    while (result != 0 && errno == EINTR) {
        result = ::fsync(descriptor);
    }
    if (result != 0) {
        error.assign(errno, std::generic_category());
        ::close(descriptor);
        return false;
    }
    ::close(descriptor);
    error.clear();
    return true;
}

}  // namespace

bool flushFile(const std::filesystem::path& path, std::error_code& error) {
    return flushOpened(path, O_RDONLY, error);
}

bool flushFolder(const std::filesystem::path& folder, std::error_code& error) {
    return flushOpened(folder, O_RDONLY | O_DIRECTORY, error);
}

bool flushTogether(const std::vector<std::filesystem::path>& paths, std::error_code& error) {
    error.clear();
    for (const std::filesystem::path& path : paths) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            // Another one of the list opens the same volume.
            error.assign(errno, std::generic_category());
            continue;
        }
        const int result = ::syncfs(descriptor);
        if (result != 0) {
            error.assign(errno, std::generic_category());
        } else {
            error.clear();
        }
        ::close(descriptor);
        return result == 0;
    }
    // Reached only when no path could be opened, carrying the last open error, or for an empty
    // list, which stays true.
    return !error;
}

bool startWriteBack(std::FILE* file) {
    if (std::fflush(file) != 0) {
        return false;
    }
    // Offset and length 0: every byte of the file; pages already on their
    // way are not waited for. A refusal here costs only the head start.
    ::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}
