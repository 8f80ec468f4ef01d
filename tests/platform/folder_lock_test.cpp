// The game folder's lock, on every system: one holder at a time, in one
// process as in two; released when the holder ends, however it ends; a
// file removed by its holder is never locked afterwards.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "platform/folder_lock.hpp"
#include "platform/process.hpp"
#include "support/process_helper.hpp"
#include "support/running_processes.hpp"
#include "support/test_files.hpp"

namespace fs = std::filesystem;

namespace {

// Exercises FolderLock::tryAcquire in the situations a caller meets: a second attempt while the
// lock is held, a folder or missing parent at the lock's name, removal by the holder, a holder
// running as another process and then killed, and, off Windows, a python3 process with a record
// lock on the first byte. An attempt carries a lock on success, or a failure kind and text on
// refusal. isHeld accepts only a refusal of the HeldByAnotherProgram kind, so an Unavailable
// failure never passes for contention. A lock is released when the attempt owning it goes out of
// scope.
bool isHeld(const FolderLockAttempt& attempt) {
    return !attempt.lock && attempt.failure == FolderLockFailure::HeldByAnotherProgram;
}

TEST(FolderLock, OneHolderAtATimeAndTheFileStays) {
    TemporaryFolder folder;
    const fs::path lockFile = folder / ".kestrel-lock";
    {
        // first stays alive to the closing brace of this block, and its end there is the release
        // that the last two checks depend on.
        FolderLockAttempt first = FolderLock::tryAcquire(lockFile);
        ASSERT_TRUE(first.lock) << first.failureText;
        EXPECT_EQ(first.lock->path(), lockFile);
        // The same process asking again is refused; it is not granted a second hold.
        const FolderLockAttempt second = FolderLock::tryAcquire(lockFile);
        EXPECT_TRUE(isHeld(second))
            << "a second attempt in the same process: " << second.failureText;
        // The refusal text must contain the lock file's name.
        EXPECT_NE(second.failureText.find(".kestrel-lock"), std::string::npos)
            << second.failureText;
        // This attempt's lock is dropped at the end of the statement, so it holds nothing
        // afterwards.
        EXPECT_TRUE(FolderLock::tryAcquire(folder / "other-lock").lock)
            << "another file is another lock";
    }
    // Release leaves the file on disk; only releaseAndRemove deletes it.
    EXPECT_TRUE(fs::is_regular_file(lockFile)) << "the lock file stays after release";
    EXPECT_TRUE(FolderLock::tryAcquire(lockFile).lock) << "released with its holder";
}

TEST(FolderLock, AFolderAtItsNameOrAMissingFolderIsUnavailable) {
    TemporaryFolder folder;
    // A directory already at the lock's name and a parent folder that does not exist both give
    // Unavailable, a kind distinct from HeldByAnotherProgram.
    fs::create_directory(folder / ".kestrel-lock");
    const FolderLockAttempt atFolder = FolderLock::tryAcquire(folder / ".kestrel-lock");
    EXPECT_FALSE(atFolder.lock);
    EXPECT_EQ(atFolder.failure, FolderLockFailure::Unavailable);
    EXPECT_FALSE(atFolder.failureText.empty());
    const FolderLockAttempt missing = FolderLock::tryAcquire(folder / "none" / ".kestrel-lock");
    EXPECT_FALSE(missing.lock);
    EXPECT_EQ(missing.failure, FolderLockFailure::Unavailable);
}

TEST(FolderLock, RemovedByItsHolderThenTakenAfresh) {
    TemporaryFolder folder;
    const fs::path lockFile = folder / ".kestrel-lock";
    FolderLockAttempt first = FolderLock::tryAcquire(lockFile);
    ASSERT_TRUE(first.lock) << first.failureText;
    // releaseAndRemove lets go and deletes the file; the next attempt creates it again at the same
    // path.
    first.lock->releaseAndRemove();
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_TRUE(FolderLock::tryAcquire(lockFile).lock) << "released by the removal";
    EXPECT_TRUE(fs::exists(lockFile));
}

TEST(FolderLock, ReleasedWhenTheHolderIsKilledAndNeverInherited) {
    TemporaryFolder folder;
    const fs::path lockFile = folder / ".kestrel-lock";
    std::random_device random;
    // The random suffix gives the helper copy a name no other process has, so counting and killing
    // by name touch only this test's copies.
    const fs::path holder =
        copyOfProcessHelper(folder.path(), "folder-lock-holder-" + std::to_string(random()));
    const std::string holderName = holder.filename().string();

    // A program started while we hold the lock must not keep it after we let go.
    {
        FolderLockAttempt lock = FolderLock::tryAcquire(lockFile);
        ASSERT_TRUE(lock.lock) << lock.failureText;
        // The child starts while the lock is held; had it inherited the lock, the acquire after
        // the block would fail for the whole 60 seconds it sleeps.
        ASSERT_TRUE(runProgram(holder, {"sleep", "60"}));
        ASSERT_TRUE(waitFor([&] { return runningProcessesNamed(holderName) == 1; }));
    }
    EXPECT_TRUE(FolderLock::tryAcquire(lockFile).lock) << "a started program inherited the lock";
    // The sleeping child is ended first, so the later count by name sees only the holder started
    // next.
    EXPECT_TRUE(killProcessesByName(holderName));
    ASSERT_TRUE(waitFor([&] { return runningProcessesNamed(holderName) == 0; }));

    const fs::path ready = folder / "ready";
    // In this mode the helper takes the lock itself, writes "locked" or its failure text to the
    // ready file, then sleeps 60 seconds.
    ASSERT_TRUE(runProgram(holder, {"hold-folder-lock", lockFile.string(), ready.string()}));
    ASSERT_EQ(waitForReport(ready), "locked\n");
    EXPECT_TRUE(isHeld(FolderLock::tryAcquire(lockFile))) << "another process holds it";
    EXPECT_TRUE(killProcessesByName(holderName));
    // Polled, since the holder's death may come after killProcessesByName returns.
    EXPECT_TRUE(waitFor([&] { return FolderLock::tryAcquire(lockFile).lock != nullptr; }))
        << "the lock outlived its killed holder";
}

#ifndef _WIN32
// Under Wine a Windows program's lock on the first byte is a record lock of
// another process on the same file; python3 stands for that program here.
// It takes the lock (or says it could not) and keeps it until told to stop.
class RecordLockHolder {
public:
    // Starts python3 with a script that opens the lock file for appending, tries a non-blocking
    // exclusive lock on one byte at offset 0, writes its outcome to a partial file that it renames
    // to the report, then checks for the stop file every 0.05 seconds up to 600 times, about 30
    // seconds, before deleting the report and exiting. started_ records whether the launch
    // succeeded; if it did not, outcome gives an empty string and stop does nothing.
    RecordLockHolder(const fs::path& lockFile, const fs::path& folder)
        : report_(folder / "record-lock"), stop_(folder / "record-lock-stop") {
        const char* script = R"(
import fcntl, os, sys, time
lock, report, stop = sys.argv[1:4]
held = open(lock, 'a+')
try:
    fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
    said = 'locked'
except OSError:
    said = 'refused'
with open(report + '.partial', 'w') as out:
    out.write(said + '\n')
os.rename(report + '.partial', report)
for _ in range(600):
    if os.path.exists(stop):
        break
    time.sleep(0.05)
os.remove(report)
)";
        started_ =
            runProgram(python, {"-c", script, lockFile.string(), report_.string(), stop_.string()});
    }
    // Leaving the scope stops the script before the next acquire.
    ~RecordLockHolder() { stop(); }

    // "locked" or "refused".
    std::string outcome() const { return started_ ? waitForReport(report_) : ""; }
    // Until the holder has let go.
    void stop() {
        // Returns at once if the script never started or was already stopped, so an explicit stop
        // followed by the destructor's stop is harmless.
        if (!started_) {
            return;
        }
        std::ofstream(stop_) << "stop";
        // Removing the report is the script's last step before it exits, so its disappearance
        // marks the end of the wait.
        waitFor([&] { return !fs::exists(report_); });
        // Deleted so that a later holder in the same folder, as in the test below, does not stop
        // at once.
        fs::remove(stop_);
        started_ = false;
    }

    static inline const fs::path python = "/usr/bin/python3";

private:
    fs::path report_;
    fs::path stop_;
    bool started_ = false;
};

TEST(FolderLock, KeepsOutAndIsKeptOutByARecordLockOnTheFirstByte) {
    if (!fs::exists(RecordLockHolder::python)) {
        GTEST_SKIP() << "needs " << RecordLockHolder::python;
    }
    TemporaryFolder folder;
    const fs::path lockFile = folder / ".kestrel-lock";
    {
        RecordLockHolder other(lockFile, folder.path());
        ASSERT_EQ(other.outcome(), "locked\n");
        EXPECT_TRUE(isHeld(FolderLock::tryAcquire(lockFile)));
    }
    // Leaving the block destroyed other, which stopped the script and freed the byte.
    EXPECT_TRUE(FolderLock::tryAcquire(lockFile).lock) << "free once the other let go";

    FolderLockAttempt ours = FolderLock::tryAcquire(lockFile);
    ASSERT_TRUE(ours.lock) << ours.failureText;
    RecordLockHolder other(lockFile, folder.path());
    // With our lock held, the script's non-blocking lockf must fail and report "refused"; other is
    // destroyed before ours.
    EXPECT_EQ(other.outcome(), "refused\n");
}
#endif

}  // namespace
