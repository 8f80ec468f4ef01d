#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "platform/instance_lock.hpp"

namespace fs = std::filesystem;

// The lock is an exclusive flock on a lock file named after the instance, in
// $XDG_RUNTIME_DIR or else the temporary folder, where the name also holds
// the user's id: that folder is shared, and a file another user made there
// could not be opened by us. The kernel releases it when
// the last descriptor closes, which process exit does. The file is left in
// place; its contents mean nothing.
struct InstanceLock::SystemLock {
    int descriptor = -1;

    ~SystemLock() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
};

namespace {

fs::path lockPath(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return fs::path(runtime) / std::string(name);
    }
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    const fs::path folder = error ? fs::path("/tmp") : temporary;
    return folder / (std::string(name) + "-" + std::to_string(::getuid()));
}

}  // namespace

std::optional<InstanceLock> InstanceLock::acquire(std::string_view name) {
    const fs::path path = lockPath(name);
    return acquireIn(path.parent_path(), path.filename().native());
}

std::optional<InstanceLock> InstanceLock::acquireIn(const fs::path& folder, std::string_view name) {
    fs::path path = folder / std::string(name);
    auto lock = std::make_unique<SystemLock>();
    // O_NOFOLLOW: in a shared temporary folder a planted link must not make
    // us create or lock some other file. O_CLOEXEC: a started game must not
    // inherit the lock and keep it after the launcher ends.
    lock->descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock->descriptor < 0) {
        recordFailure(InstanceLockFailure::Unavailable,
                      "cannot open " + path.native() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    int result = 0;
    do {
        result = flock(lock->descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int lockError = errno;
        if (lockError == EWOULDBLOCK) {
            recordFailure(InstanceLockFailure::HeldByAnotherProcess, "held by another process");
        } else {
            recordFailure(InstanceLockFailure::Unavailable,
                          "cannot lock " + path.native() + ": " + std::strerror(lockError));
        }
        return std::nullopt;
    }
    return InstanceLock(std::move(lock), std::move(path));
}

InstanceLock::InstanceLock(std::unique_ptr<SystemLock> lock, fs::path path)
    : lock_(std::move(lock)), path_(std::move(path)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;
