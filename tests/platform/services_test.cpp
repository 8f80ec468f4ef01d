// The contract of the data folder, the single instance, opening web
// addresses, opening and flushing files, the same for every backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/durable_file.hpp"
#include "platform/instance_lock.hpp"
#include "platform/open_file.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/web.hpp"
#include "support/environment.hpp"
#include "support/process_helper.hpp"
#include "support/running_processes.hpp"
#include "support/test_files.hpp"

namespace fs = std::filesystem;

namespace {

// Two names made of bytes outside ASCII. The tests below use them as folder and file names, so
// every call is checked with names that are not plain ASCII.
const std::string lukasz = "\xC5\x81ukasz";
const std::string dmitry = "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9";

// The variable is set to a path under a non-ASCII folder that the test never creates, so only the
// path that dataFolder returns is compared.
TEST(DataFolder, BelowLocalAppDataWhenItIsSet) {
    TemporaryFolder folder;
    const fs::path local = folder / lukasz / "AppData" / "Local";
    EnvironmentOverride environment;
    environment.set("LOCALAPPDATA", local.string());
    // While the variable is set, its value is used as given, with the one last component the test
    // names appended.
    EXPECT_EQ(dataFolder(), local / "DayZ");

    // An empty one counts as none: the system's own choice, never a
    // folder relative to wherever the launcher runs.
    environment.set("LOCALAPPDATA", std::nullopt);
    // The unset result is taken first, so the empty value below can be compared with the system's
    // own choice.
    const fs::path fallback = dataFolder();
    EXPECT_TRUE(fallback.is_absolute()) << fallback;
    EXPECT_EQ(fallback.filename(), "DayZ");
    // An empty value must give exactly the unset result, so empty and unset take the same branch.
    environment.set("LOCALAPPDATA", "");
    EXPECT_EQ(dataFolder(), fallback);
}

// Each call draws a fresh random number, so test processes running at the same time do not contend
// for one lock name.
std::string uniqueLockName() {
    std::random_device random;
    return "Launcher{test-" + std::to_string(random()) + "}";
}

// Locks are keyed by folder and name together. The test checks both keys, and checks that a moved
// lock stays held.
TEST(InstanceLock, OneHolderAtATime) {
    TemporaryFolder folder;
    TemporaryFolder otherFolder;
    const std::string name = uniqueLockName();
    {
        std::optional<InstanceLock> first = InstanceLock::acquireIn(folder.path(), name);
        ASSERT_TRUE(first.has_value()) << InstanceLock::failureText();
        EXPECT_EQ(first->path(), folder / name);
        // A second acquire from this same process also fails and reports HeldByAnotherProcess, so
        // a holder cannot take its own lock again.
        EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), name).has_value());
        EXPECT_EQ(InstanceLock::lastFailure(), InstanceLockFailure::HeldByAnotherProcess);
        // The returned optional is a temporary, so this lock is released at the end of the
        // statement and does not affect the checks below.
        EXPECT_TRUE(InstanceLock::acquireIn(folder.path(), name + "-other").has_value())
            << "another name is another lock";
        EXPECT_TRUE(InstanceLock::acquireIn(otherFolder.path(), name).has_value())
            << "another folder's lock is another lock";

        // Resetting the moved-from optional destroys it. The lock must stay held, because
        // ownership went to moved.
        std::optional<InstanceLock> moved = std::move(first);
        first.reset();
        EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), name).has_value())
            << "a moved lock is still held";
    }
    // Leaving the block destroyed moved, the only remaining holder, so the name can be taken
    // again.
    EXPECT_TRUE(InstanceLock::acquireIn(folder.path(), name).has_value())
        << "released when the holder is gone: " << InstanceLock::failureText();
}

TEST(InstanceLock, ReleasedWhenTheHolderDiesAndNeverInherited) {
    TemporaryFolder folder;
    const std::string name = uniqueLockName();
    // The helper is copied under a random name, so counting and killing processes by name touch
    // only this test's copy.
    const fs::path holder = copyOfProcessHelper(folder.path(), "lock-holder-" + uniqueLockName());
    const std::string holderName = holder.filename().string();

    // A program started while we hold the lock must not keep it after we let go.
    {
        auto lock = InstanceLock::acquireIn(folder.path(), name);
        ASSERT_TRUE(lock.has_value());
        // The child is started in sleep mode while the lock is held. If the lock's handle passed
        // into the child, the child would keep the lock for its 60 seconds.
        ASSERT_TRUE(runProgram(holder, {"sleep", "60"}));
        // The test waits until the child really runs, so the release at the end of the block
        // happens while the child is alive.
        ASSERT_TRUE(waitFor([&] { return runningProcessesNamed(holderName) == 1; }));
    }
    // The child is still running here, so a successful acquire shows that it did not inherit the
    // lock.
    EXPECT_TRUE(InstanceLock::acquireIn(folder.path(), name).has_value())
        << "a started program inherited the lock";
    EXPECT_TRUE(killProcessesByName(holderName));
    // The first child must be gone before the lock holder starts under the same name, so that the
    // kill below can only reach the holder.
    ASSERT_TRUE(waitFor([&] { return runningProcessesNamed(holderName) == 0; }));

    // A holder that is killed releases the lock with its death.
    const fs::path ready = folder / "ready";
    // In hold-lock mode the helper takes the lock for the given folder and name, then writes its
    // report to the ready file.
    ASSERT_TRUE(runProgram(holder, {"hold-lock", folder.path().string(), name, ready.string()}));
    // The report arrives only after the child holds the lock, so the failing acquire below cannot
    // race the child's start.
    ASSERT_EQ(waitForReport(ready), "locked\n");
    EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), name).has_value());
    EXPECT_TRUE(killProcessesByName(holderName));
    // This is polled, because a killed holder's lock is freed only once its process is gone.
    EXPECT_TRUE(waitFor([&] { return InstanceLock::acquireIn(folder.path(), name).has_value(); }))
        << "the lock outlived its holder";
}

TEST(OpenWebAddress, OnlyWebAddressesReachTheOpener) {
    struct Case {
        std::string url;
        bool opened;
    };
    // Accepted: upper-case schemes, and blanks, quotes or shell signs inside an address. Refused:
    // other schemes, bare paths, option-like text, empty text, a single slash after the scheme, a
    // leading blank, line breaks and the DEL character.
    const Case cases[] = {
        {"https://discord.gg/kestrelmor", true},
        {"http://kestrelmor.example.org/forum?a=1&b=2", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"HTTP://kestrelmor.example.org/", true},
        {"http://example.org/a b'c\"$(x)", true},
        {"file:///etc/passwd", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"ms-settings:", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"", false},
        {"http:/missing-slash", false},
        {" https://leading.blank", false},
        {"https://example.org/\nsecond line", false},
        {"https://example.org/\r\nnext", false},
        {"https://example.org/\x7F", false},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        // Each case gets a fresh folder and helper copy, so a report found there can only come
        // from that case.
        const fs::path opener = copyOfProcessHelper(folder.path(), "record opener");
        // The check alone and the opening call must agree, case by case.
        EXPECT_EQ(isOpenableWebAddress(c.url), c.opened) << "'" << c.url << "'";
        EXPECT_EQ(openWebAddress(c.url, opener),
                  c.opened ? WebOpening::Opened : WebOpening::NotAWebAddress)
            << "'" << c.url << "'";
        if (c.opened) {
            // The report must match what the helper records for the test's current folder with the
            // address as its only argument, so quoting must neither split nor alter it.
            EXPECT_EQ(waitForReport(folder / "report"), recordedReport(fs::current_path(), {c.url}))
                << "the address must arrive as one unchanged argument";
        } else {
            EXPECT_FALSE(fs::exists(folder / "report")) << "'" << c.url << "' was opened";
        }
    }
}

TEST(OpenWebAddress, MissingOpenerFails) {
    TemporaryFolder folder;
    // An opener path that does not exist gives StartFailed, which is distinct from the
    // NotAWebAddress that refused addresses give.
    EXPECT_EQ(openWebAddress("https://example.org", folder / "no-opener"), WebOpening::StartFailed);
}

TEST(OpenFile, NamesOutsideAsciiReachTheSystemWhole) {
    TemporaryFolder folder;
    fs::create_directory(folder / lukasz);
    // Both the folder and the file name are non-ASCII, so each component of the path must reach
    // the system whole.
    const fs::path path = folder / lukasz / (dmitry + ".txt");
    std::FILE* file = openFile(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("nick", file);
    std::fclose(file);

    EXPECT_EQ(readFile(path), "nick");
    std::vector<std::string> names;
    // The listing must give back exactly one entry, whose name equals the bytes the file was
    // created with.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / lukasz)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{dmitry + ".txt"});
    // Opening a missing file for reading gives a null pointer; the file is not created.
    EXPECT_EQ(openFile(folder / "missing.txt", "rb"), nullptr);
}

// Read in small pieces, so that reading on from where a read stopped counts.
std::string contentOf(std::optional<ReadingFile>& file) {
    std::string content;
    char piece[3];
    // For the 7-byte file below the loop gets 3, 3 and 1 bytes, then a read of 0 ends it. Each
    // read must therefore resume where the last one stopped.
    while (const std::size_t count = file->read(piece, sizeof piece)) {
        content.append(piece, count);
    }
    return content;
}

TEST(OpenForReading, GivesTheContentAndSizeOfAFile) {
    TemporaryFolder folder;
    writeFile(folder / (dmitry + ".pbo"), "content");
    std::optional<ReadingFile> file = openForReading(folder / (dmitry + ".pbo"));
    ASSERT_TRUE(file);
    // size() gives the whole file's length, 7 here, before any read.
    EXPECT_EQ(file->size(), 7u);
    EXPECT_EQ(contentOf(file), "content");
    // At the end of the file, a request for zero bytes with no buffer gives 0.
    EXPECT_EQ(file->read(nullptr, 0), 0u);
    // A missing file gives an empty optional rather than an open file.
    EXPECT_FALSE(openForReading(folder / "missing.pbo"));
}

TEST(FlushFile, FlushesWhatIsThereAndNamesWhyNot) {
    TemporaryFolder folder;
    writeFile(folder / (dmitry + ".pbo"), "content");
    std::error_code error;
    // flushFile reports failure through error. The message is printed only when the check fails.
    EXPECT_TRUE(flushFile(folder / (dmitry + ".pbo"), error)) << error.message();
    EXPECT_TRUE(flushFolder(folder.path(), error)) << error.message();
    // A missing file must fail and also set error, so the caller can say why.
    EXPECT_FALSE(flushFile(folder / "missing.pbo", error));
    EXPECT_TRUE(error) << "a file that is not there has a reason";
}

TEST(FlushTogether, FlushesFilesAndFoldersOfOneVolumeAndNamesWhyNot) {
    TemporaryFolder folder;
    writeFile(folder / "addons" / (dmitry + ".pbo"), "content");
    writeFile(folder / "DayZ_x64.exe", "game");
    std::error_code error;
    // An empty list succeeds with nothing to flush.
    EXPECT_TRUE(flushTogether({}, error)) << error.message();
    // Files and the folders that hold them, all on one volume, are flushed in a single call in any
    // mix.
    EXPECT_TRUE(flushTogether({folder / "addons" / (dmitry + ".pbo"), folder / "DayZ_x64.exe",
                               folder / "addons", folder.path()},
                              error))
        << error.message();
    EXPECT_FALSE(flushTogether({folder / "missing.pbo"}, error));
    EXPECT_TRUE(error) << "a list of files that are not there has a reason";
}

TEST(OpenFolder, OpensItsFilesByNameWhileOtherFilesComeAndGo) {
    TemporaryFolder folder;
    fs::create_directory(folder / lukasz);
    writeFile(folder / lukasz / (dmitry + ".pbo"), "first");
    writeFile(folder / lukasz / "b.pbo", "second!");
    fs::create_directory(folder / lukasz / "sub");

    // The folder is opened once; its files are then opened by name relative to it.
    std::optional<OpenFolder> open = OpenFolder::open(folder / lukasz);
    ASSERT_TRUE(open);
    // Files opened and closed meanwhile take and free the system's handles:
    // the folder must still be the one it opened.
    std::optional<ReadingFile> other = openForReading(folder / lukasz / "b.pbo");
    ASSERT_TRUE(other);
    std::optional<ReadingFile> first = open->openRegularFile(dmitry + ".pbo");
    other.reset();
    ASSERT_TRUE(first);
    // The sizes, 5 and 7, show that each name led to its own file.
    EXPECT_EQ(first->size(), 5u);
    EXPECT_EQ(contentOf(first), "first");
    std::optional<ReadingFile> second = open->openRegularFile("b.pbo");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 7u);
    EXPECT_EQ(contentOf(second), "second!");

    EXPECT_FALSE(open->openRegularFile("missing.pbo"));
    // A name that is a subfolder is refused, just as a missing name is.
    EXPECT_FALSE(open->openRegularFile("sub")) << "a folder is no regular file";
    EXPECT_FALSE(OpenFolder::open(folder / "missing"));
    // Opening a regular file as a folder fails.
    EXPECT_FALSE(OpenFolder::open(folder / lukasz / "b.pbo")) << "a file is no folder";

    // Moved, it still opens; the moved-from one is never used again.
    OpenFolder moved = std::move(*open);
    // The moved-to object still opens files, so the open folder went with the move.
    std::optional<ReadingFile> again = moved.openRegularFile("b.pbo");
    ASSERT_TRUE(again);
    EXPECT_EQ(contentOf(again), "second!");
}

}  // namespace
