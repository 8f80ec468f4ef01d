#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool flushOpened(const std::filesystem::path& path, int flags, std::error_code& error) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    int result = ::fsync(descriptor);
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
