#include <windows.h>

#include <system_error>
#include <utility>

#include "platform/folder_lock.hpp"
#include "platform/windows_text.hpp"

namespace fs = std::filesystem;

// LockFileEx on the first byte of the lock file, opened without sharing the
// right to delete it, so nobody removes it while it is held. The system
// releases the lock when the handle closes, which process exit does; a
// second handle in the same process is refused as another process's is.
// Handles are not inherited by started programs.
struct FolderLock::SystemLock {
    HANDLE file = INVALID_HANDLE_VALUE;

    ~SystemLock() {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
};

namespace {

std::string systemText(const char* call, const fs::path& path, DWORD code) {
    return std::string("cannot ") + call + " " + utf8FromWide(path.native()) + ": " +
           std::system_category().message(static_cast<int>(code));
}

std::string heldText(const fs::path& path) {
    return utf8FromWide(path.native()) + " is held by another program";
}

}  // namespace

FolderLockAttempt FolderLock::tryAcquire(const fs::path& lockFile) {
    FolderLockAttempt attempt;
    auto lock = std::make_unique<SystemLock>();
    // FILE_FLAG_OPEN_REPARSE_POINT: a link at its name is opened as itself,
    // and refused below, never followed.
    lock->file = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock->file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Someone has it open without sharing: busy, not broken.
        if (error == ERROR_SHARING_VIOLATION) {
            attempt.failure = FolderLockFailure::HeldByAnotherProgram;
            attempt.failureText = heldText(lockFile);
        } else {
            attempt.failureText = systemText("open", lockFile, error);
        }
        return attempt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(lock->file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        attempt.failureText = utf8FromWide(lockFile.native()) + " is not a plain file";
        return attempt;
    }
    OVERLAPPED range{};
    if (!LockFileEx(lock->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &range)) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            attempt.failure = FolderLockFailure::HeldByAnotherProgram;
            attempt.failureText = heldText(lockFile);
        } else {
            attempt.failureText = systemText("lock", lockFile, error);
        }
        return attempt;
    }
    attempt.lock.reset(new FolderLock(std::move(lock), lockFile));
    return attempt;
}

// Removed once released: a program that opened it meanwhile holds it
// without sharing deletion, and the removal then fails, as it must.
void FolderLock::releaseAndRemove() {
    lock_.reset();
    DeleteFileW(path_.c_str());
}

FolderLock::FolderLock(std::unique_ptr<SystemLock> lock, fs::path path)
    : lock_(std::move(lock)), path_(std::move(path)) {}

FolderLock::~FolderLock() = default;
