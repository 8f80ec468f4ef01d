#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/instance_lock.hpp"

namespace fs = std::filesystem;

namespace {

thread_local std::string lastFailure;

fs::path lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return runtime;
    }
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

}  // namespace

std::optional<InstanceLock> InstanceLock::acquire(std::string_view name) {
    return acquireIn(lockFolder(), name);
}

std::optional<InstanceLock> InstanceLock::acquireIn(const fs::path& folder, std::string_view name) {
    fs::path path = folder / std::string(name);
    // O_NOFOLLOW: in a shared temporary folder a planted link must not make
    // us create or lock some other file. O_CLOEXEC: a started game must not
    // inherit the lock and keep it after the launcher ends.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        lastFailure = "cannot open " + path.native() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    int result = 0;
    do {
        result = flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int lockError = errno;
        ::close(descriptor);
        lastFailure = lockError == EWOULDBLOCK
                          ? "held by another process"
                          : "cannot lock " + path.native() + ": " + std::strerror(lockError);
        return std::nullopt;
    }
    return InstanceLock(descriptor, std::move(path));
}

std::string InstanceLock::failureText() {
    return lastFailure;
}

InstanceLock::InstanceLock(int descriptor, fs::path path)
    : descriptor_(descriptor), path_(std::move(path)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    // Closing the only descriptor releases the flock.
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}
