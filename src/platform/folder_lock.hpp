#pragma once
// One program at a time in a folder: an exclusive lock on a lock file that
// every program changing the folder takes before it touches anything there.
// The system releases it when the holder ends, however it ends (a killed
// holder leaves no stale lock), and a program the holder starts does not
// inherit it. Two attempts in one process exclude each other as two
// processes do. The lock file stays in place after release: removing it
// could let two programs lock two different files of one name. Taking the
// lock only tries once; waiting is the caller's.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

enum class FolderLockFailure {
    HeldByAnotherProgram,
    // The lock file could not be opened or locked at all (a read-only
    // folder, a link or folder at its name): failureText says why.
    Unavailable,
};

class FolderLock;

struct FolderLockAttempt {
    std::unique_ptr<FolderLock> lock;  // none: failure says why
    FolderLockFailure failure = FolderLockFailure::Unavailable;
    std::string failureText;
};

class FolderLock {
public:
    // Creates the lock file when missing (never through a link) and locks it.
    static FolderLockAttempt tryAcquire(const std::filesystem::path& lockFile);

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    const std::filesystem::path& path() const { return path_; }

    // Removes the lock file and releases the lock, in the order that keeps
    // a program waiting for it from locking a removed file: for a folder
    // about to be removed. A failure to remove is passed over.
    void releaseAndRemove();

private:
    struct SystemLock;  // what the system holds for us; each backend defines it
    FolderLock(std::unique_ptr<SystemLock> lock, std::filesystem::path path);
    std::unique_ptr<SystemLock> lock_;
    std::filesystem::path path_;
};
