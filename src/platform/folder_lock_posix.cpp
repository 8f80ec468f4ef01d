#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/folder_lock.hpp"

namespace fs = std::filesystem;

// An exclusive flock on the lock file; the kernel releases it when the last
// descriptor closes, which process exit does. flock is per open file, so a
// second attempt in the same process is refused as another process's is.
// Wine turns a Windows program's lock into a record lock on the same file,
// which flock never sees: a writable lock file also gets a record lock on
// its first byte, where our Windows build locks, so that Launcher.exe under
// Wine and a Linux kestrel on one folder keep out of each other's way.
struct FolderLock::SystemLock {
    int descriptor = -1;

    ~SystemLock() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
};

namespace {

std::string systemText(const char* call, const fs::path& path, int error) {
    return std::string("cannot ") + call + " " + path.native() + ": " + std::strerror(error);
}

// The lock file, made when missing. O_NOFOLLOW: a link at its name must not
// make us create or lock some other file. O_CLOEXEC: a started program must
// not keep the lock after we end. A file we may not write (another user's,
// a read-only volume) is locked as well through a read-only descriptor.
int openLockFile(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor >= 0 || (errno != EACCES && errno != EROFS)) {
        return descriptor;
    }
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

// True when the path still names the locked file: one that was removed
// while we waited for it is not the lock any more.
// The record lock of the open file (not of the process, so that it lives
// and dies with the descriptor as the flock does). Nothing to do on a
// read-only descriptor: no Windows program can write there either.
int lockFirstByte(int descriptor) {
    if ((::fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        return 0;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int result = 0;
    do {
        result = ::fcntl(descriptor, F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool stillAtItsPath(int descriptor, const fs::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(descriptor, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FolderLockAttempt FolderLock::tryAcquire(const fs::path& lockFile) {
    FolderLockAttempt attempt;
    // A few rounds: each one that loses is a file removed under us.
    for (int round = 0; round < 8; ++round) {
        auto lock = std::make_unique<SystemLock>();
        lock->descriptor = openLockFile(lockFile);
        if (lock->descriptor < 0) {
            attempt.failureText = systemText("open", lockFile, errno);
            return attempt;
        }
        int result = 0;
        do {
            result = ::flock(lock->descriptor, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            result = lockFirstByte(lock->descriptor);
        }
        if (result != 0) {
            if (errno == EWOULDBLOCK || errno == EACCES) {
                attempt.failure = FolderLockFailure::HeldByAnotherProgram;
                attempt.failureText = lockFile.native() + " is held by another program";
            } else {
                attempt.failureText = systemText("lock", lockFile, errno);
            }
            return attempt;
        }
        if (stillAtItsPath(lock->descriptor, lockFile)) {
            attempt.lock.reset(new FolderLock(std::move(lock), lockFile));
            return attempt;
        }
    }
    attempt.failureText = lockFile.native() + " keeps being removed";
    return attempt;
}

// Removed while still held: whoever waits on it finds it gone once it
// gets it, and makes a new one.
void FolderLock::releaseAndRemove() {
    ::unlink(path_.c_str());
    lock_.reset();
}

FolderLock::FolderLock(std::unique_ptr<SystemLock> lock, fs::path path)
    : lock_(std::move(lock)), path_(std::move(path)) {}

FolderLock::~FolderLock() = default;
