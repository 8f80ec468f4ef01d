/*
 * Creates the file with one open call that refuses any existing entry or link, writes it whole,
 * and flushes it to disk before reporting success.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool writeNewPrivateFile(const std::filesystem::path& path, std::string_view content,
                         std::error_code& error) {
    const int descriptor = ::open(
        path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t count =
            ::write(descriptor, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns 0 without an error is reported as EIO, so the loop cannot spin
        // forever and the caller still gets a reason.
        if (count <= 0) {
            error.assign(count < 0 ? errno : EIO, std::generic_category());
            ::close(descriptor);
            ::unlink(path.c_str());
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    // fsync runs before close, so true means the content reached the disk; either one failing
    // removes the file.
    if (::fsync(descriptor) != 0 || ::close(descriptor) != 0) {
        error.assign(errno, std::generic_category());
        ::unlink(path.c_str());
        return false;
    }
    return true;
}
