// A run whose game folder another program holds: it touches nothing there
// and asks no server while it waits, shows that it waits, ends at once when
// the window restarts it or closes, and goes on once the folder is free. A
// folder whose lock cannot be taken is updated as before. The other holder
// is a lock taken here, which excludes the run as another process would.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "patcher/tree/files_in_progress.hpp"
#include "platform/folder_lock.hpp"
#include "support/patcher_fixture.hpp"

namespace fs = std::filesystem;

namespace {

class FolderHoldTest : public PatcherTest {
protected:
    PatcherEnvironment waitingEnvironment() {
        PatcherEnvironment environment = this->environment();
        environment.folderLockPoll = 5ms;
        environment.observer.folderBusy = [this](const fs::path& lockFile, BusyFolder choice) {
            busyLockFile = lockFile;
            busyChoice = choice;
        };
        return environment;
    }

    bool waitsForTheFolder(Patcher& patcher) {
        return waitFor([&] { return patcher.statusMessage.get() == waitingForFolderMessage; });
    }

    const GameFile file{"addons\\ai.pbo", contentOfSize(5'000, 2)};
    fs::path busyLockFile;
    std::optional<BusyFolder> busyChoice;
};

TEST_F(FolderHoldTest, WaitsUntouchedThenGoesOnWhenTheFolderIsFree) {
    publishGame(server, {file});
    writeFile(game / "unlisted.txt", "the scan deletes it, once the run may");
    FolderLockAttempt other = FolderLock::tryAcquire(folderLockPathOf(game));
    ASSERT_TRUE(other.lock) << other.failureText;

    Patcher patcher(waitingEnvironment());
    startPatcher(patcher, false);
    ASSERT_TRUE(waitsForTheFolder(patcher)) << patcher.statusMessage.get();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.requestCount(), 0) << "a waiting run asked a server";
    EXPECT_TRUE(fs::exists(game / "unlisted.txt")) << "a waiting run changed the folder";
    EXPECT_EQ(patcher.status.load(), UpdateStatus::Starting);
    EXPECT_EQ(busyLockFile, game / ".kestrel-lock");
    EXPECT_EQ(busyChoice, BusyFolder::Wait);

    other.lock.reset();
    patcher.worker.join();
    EXPECT_EQ(patcher.status.load(), UpdateStatus::Finished);
    EXPECT_EQ(patcher.statusMessage.get(), filesUpdatedMessage);
    EXPECT_TRUE(readFile(game / "addons" / "ai.pbo") == file.content);
    EXPECT_FALSE(fs::exists(game / "unlisted.txt"));
    EXPECT_TRUE(fs::is_regular_file(game / ".kestrel-lock")) << "the scan deleted the lock file";
    EXPECT_TRUE(FolderLock::tryAcquire(folderLockPathOf(game)).lock)
        << "the run kept the lock after it ended";
}

TEST_F(FolderHoldTest, RestartAndCloseEndAWaitingRunAtOnce) {
    publishGame(server, {file});
    FolderLockAttempt other = FolderLock::tryAcquire(folderLockPathOf(game));
    ASSERT_TRUE(other.lock) << other.failureText;
    {
        auto patcher = std::make_unique<Patcher>(waitingEnvironment());
        startPatcher(*patcher, false);
        ASSERT_TRUE(waitsForTheFolder(*patcher));
        // "Try again" restarts it: the new run waits as well.
        tryAgain(*patcher);
        ASSERT_TRUE(waitsForTheFolder(*patcher));
        // Closing the window ends it; a run that did not end would hang here.
        patcher.reset();
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(fs::exists(game / "addons" / "ai.pbo"));
}

TEST_F(FolderHoldTest, NotWaitingEndsTheRunWithItsMessage) {
    publishGame(server, {file});
    FolderLockAttempt other = FolderLock::tryAcquire(folderLockPathOf(game));
    ASSERT_TRUE(other.lock) << other.failureText;
    PatcherEnvironment environment = waitingEnvironment();
    environment.busyFolder = BusyFolder::GiveUp;
    Patcher patcher(std::move(environment));
    const RunRecord record = runToEnd(patcher, false);
    EXPECT_EQ(record.status, UpdateStatus::Failed);
    EXPECT_EQ(record.message, folderBusyMessage);
    EXPECT_EQ(busyChoice, BusyFolder::GiveUp);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(fs::exists(game / "addons" / "ai.pbo"));
}

// A folder at the lock file's name: the lock cannot be taken, and the run
// updates the folder as before, saying why it has no lock.
TEST_F(FolderHoldTest, AnUnlockableFolderIsUpdatedAsBefore) {
    publishGame(server, {file});
    writeFile(game / ".kestrel-lock" / "note.txt", "a folder where the lock file goes");
    std::string cause;
    PatcherEnvironment environment = this->environment();
    environment.observer.folderNotLocked = [&](const std::string& text) { cause = text; };
    Patcher patcher(std::move(environment));
    const RunRecord record = runToEnd(patcher, false);
    EXPECT_EQ(record.status, UpdateStatus::Finished) << record.message;
    EXPECT_TRUE(readFile(game / "addons" / "ai.pbo") == file.content);
    EXPECT_NE(cause.find(".kestrel-lock"), std::string::npos) << cause;
    EXPECT_TRUE(fs::exists(game / ".kestrel-lock" / "note.txt")) << "the scan went into it";
}

}  // namespace
