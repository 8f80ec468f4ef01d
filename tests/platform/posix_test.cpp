// Cases of the POSIX backend that only this system can state: permission
// bits, scripts, zombies, symbolic links and the XDG folders.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "platform/folder_lock.hpp"
#include "platform/instance_lock.hpp"
#include "platform/open_file.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "support/current_user.hpp"
#include "support/environment.hpp"
#include "support/process_helper.hpp"
#include "support/running_processes.hpp"
#include "support/special_file.hpp"
#include "support/test_files.hpp"
#include "support/unopenable_file.hpp"

namespace fs = std::filesystem;

namespace {

// Tests of the POSIX backend on points only this system shows: /proc entries of children left
// uncollected, execute bits for the owner alone, scripts started through their first line, a
// process posing as a Windows program run by Wine, links and pipes refused when opening, lock
// files in the temporary or runtime folder, and the order of environment variables that chooses
// the data folder. writeScript writes the body, then sets the file's permissions to exactly the
// owner's read, write and execute bits, replacing any others.
void writeScript(const fs::path& path, const std::string& body) {
    writeFile(path, body);
    fs::permissions(path, fs::perms::owner_all);
}

std::string uniqueName(const std::string& stem) {
    std::random_device random;
    // The suffix is below 100000000, at most eight digits, so the stem "quick" gives at most 14
    // bytes, within the 15-byte limit checked by the zombie test.
    return stem + "-" + std::to_string(random() % 100000000);
}

// Whether any process, finished but uncollected ones included, carries that
// short name (at most 15 bytes, the kernel's limit).
bool anyProcessNamed(const std::string& shortName) {
    // A child that has ended but was never collected keeps its /proc entry, so it is still found
    // here; comm ends with a newline, hence the one added.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        if (readFile(entry.path() / "comm") == shortName + "\n") {
            return true;
        }
    }
    return false;
}

TEST(RunProgram, FinishedProgramsDoNotStayBehindAsZombies) {
    TemporaryFolder folder;
    const std::string name = uniqueName("quick");
    // comm holds at most 15 bytes, so a longer name could never match, and the wait below would
    // succeed whether or not the child was collected.
    ASSERT_LE(name.size(), 15u);
    const fs::path program = copyOfProcessHelper(folder.path(), name);
    // sleep 0 makes the child exit at once; if runProgram never collects it, it stays as a zombie
    // with this name and the wait times out.
    ASSERT_TRUE(runProgram(program, {"sleep", "0"}));
    EXPECT_TRUE(waitFor([&] { return !anyProcessNamed(name); }))
        << name << " ended but was never collected";
}

TEST(MakeOwnerExecutable, AddsOnlyTheOwnersExecuteBit) {
    TemporaryFolder folder;
    // A name beginning with "record" makes the helper write a report when run; with only the read
    // and write bits left, runProgram must fail to start it.
    const fs::path program = copyOfProcessHelper(folder.path(), "record downloaded");
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(runProgram(program, {})) << "a downloaded file has no execute permission";

    ASSERT_TRUE(makeOwnerExecutable(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Group and others' execute bits must stay clear after makeOwnerExecutable.
    EXPECT_EQ(fs::status(program).permissions() & (fs::perms::group_exec | fs::perms::others_exec),
              fs::perms::none)
        << "only the owner's execute bit is added";
}

TEST(RunProgram, AScriptRunsThroughItsInterpreter) {
    TemporaryFolder folder;
    // The script writes each argument on its own line to a temporary file and then moves it to
    // report, so waitForReport never reads half a file; "two words" arriving as one line shows the
    // arguments were passed unsplit.
    writeScript(folder / "record.sh",
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/tmp\" && "
                "mv \"$(dirname \"$0\")/tmp\" \"$(dirname \"$0\")/report\"\n");
    ASSERT_TRUE(runProgram(folder / "record.sh", {"one", "two words"}));
    EXPECT_EQ(waitForReport(folder / "report"), "one\ntwo words\n");
}

TEST(KillProcessesByName, KillsAScriptUnderItsOwnName) {
    TemporaryFolder folder;
    // The script runs under /bin/sh, yet killProcessesByName must find it by the script's own file
    // name, which here is longer than the 15 bytes comm holds.
    const std::string name = uniqueName("fake game script") + ".exe";
    writeScript(folder / name, "#!/bin/sh\nwhile :; do sleep 0.2; done\n");
    ASSERT_TRUE(runProgram(folder / name, {}));
    ASSERT_TRUE(waitFor([&] { return runningProcessesNamed(name) == 1; }));

    EXPECT_TRUE(killProcessesByName(name));
    EXPECT_TRUE(waitFor([&] { return runningProcessesNamed(name) == 0; })) << name << " still runs";
}

// Wine names the process of a Windows program after its .exe and puts the
// program's Windows path first on its command line; the executable is the
// Wine loader, and the .exe file itself is not busy.
TEST(ProgramIsRunning, AWindowsProgramUnderWineCountsByItsName) {
    TemporaryFolder folder;
    // "G-" plus at most eight digits plus ".exe" is at most 14 bytes.
    const std::string name = uniqueName("G") + ".exe";
    ASSERT_LE(name.size(), 15u);
    const fs::path game = folder / name;
    // Only the two bytes MZ are written; the file is never run, only named.
    writeFile(game, "MZ");
    const std::string windowsPath = "Z:\\games\\DayZ\\" + name;
    // Bash replaces itself with python3 and sets its first argument to the Windows path; python3
    // then calls prctl through ctypes with the .exe name and sleeps 60 seconds. The executable is
    // therefore python3, while the name and first argument look like a Windows program.
    ASSERT_TRUE(runProgram("/bin/bash", {"-c", "exec -a '" + windowsPath +
                                                   "' /usr/bin/python3 -c 'import ctypes, time; "
                                                   "ctypes.CDLL(None).prctl(15, b\"" +
                                                   name + "\", 0, 0, 0); time.sleep(60)'"}));
    EXPECT_TRUE(waitFor([&] { return programIsRunning(game); }))
        << "a Wine-like process named " << name << " was not found";
    EXPECT_TRUE(programIsRunning(folder / "elsewhere" / name)) << "the name counts, not the folder";
    // A path in any folder with the same file name counts, but a different file name does not.
    EXPECT_FALSE(programIsRunning(folder / ("other-" + name)));

    EXPECT_TRUE(killProcessesByName(name)) << "closing the launcher ends such a game too";
    EXPECT_TRUE(waitFor([&] { return !programIsRunning(game); }));
}

TEST(NeedsWindowsRunner, OnlyFilesThatBeginWithMZ) {
    TemporaryFolder folder;
    const struct {
        const char* name;
        std::string content;
        bool windows;
    } cases[] = {
        {"windows.exe", "MZ\x90", true},
        {"just-mz.exe", "MZ", true},
        {"script.exe", "#!/bin/sh\n", false},
        {"elf.exe",
         "\x7F"
         "ELF",
         false},
        {"empty.exe", "", false},
        {"lower.exe", "mz", false},
    };
    // Only files whose first two bytes are an uppercase MZ count, whether or not more bytes
    // follow; an empty file, a lowercase mz and other beginnings do not.
    for (const auto& file : cases) {
        writeFile(folder / file.name, file.content);
        EXPECT_EQ(needsWindowsRunner(folder / file.name), file.windows) << file.name;
    }
    // A missing file gives false rather than an error.
    EXPECT_FALSE(needsWindowsRunner(folder / "missing.exe"));
}

TEST(InstanceLock, UnusableLockFileFails) {
    TemporaryFolder folder;
    fs::create_directory(folder / "a folder");
    fs::create_directory(folder / "target");
    // The link points at a path that does not exist yet, so following it would create target/lock.
    fs::create_symlink(folder / "target/lock", folder / "planted link");
    // Both a folder and a symbolic link at the lock's name must make acquireIn fail as
    // Unavailable, with "cannot open" in the failure text.
    for (const char* name : {"a folder", "planted link"}) {
        EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), name).has_value()) << name;
        EXPECT_EQ(InstanceLock::lastFailure(), InstanceLockFailure::Unavailable) << name;
        EXPECT_NE(InstanceLock::failureText().find("cannot open"), std::string::npos)
            << name << ": " << InstanceLock::failureText();
    }
    EXPECT_FALSE(fs::exists(folder / "target/lock")) << "the link must not be followed";
}

// Without a runtime folder the lock lies in the shared temporary folder,
// where another user's file at a name of ours would keep us from opening it:
// the name there holds the user's id, so only our own files can be met.
TEST(InstanceLock, InTheTemporaryFolderTheNameHoldsTheUserId) {
    TemporaryFolder folder;
    EnvironmentOverride environment;
    // Unsetting XDG_RUNTIME_DIR and pointing TMPDIR at the test folder makes acquire fall back to
    // a temporary folder this test owns.
    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    environment.set("TMPDIR", folder.path().string());
    const std::string name = uniqueName("kestrel-test-lock");
    // Stands for another user's lock file at the name shared by all users.
    UnopenableFile othersFile(folder / name);

    // Despite the unopenable file at the bare name, acquire succeeds, because it appends the user
    // id: for id 1000 the file is the name followed by "-1000".
    std::optional<InstanceLock> lock = InstanceLock::acquire(name);
    ASSERT_TRUE(lock.has_value()) << InstanceLock::failureText();
    EXPECT_EQ(lock->path(), folder / (name + "-" + currentUserId()));
    // A second acquire in the same process is refused as HeldByAnotherProcess, so the per-user
    // file is really locked.
    EXPECT_FALSE(InstanceLock::acquire(name).has_value()) << "the per-user name still locks";
    EXPECT_EQ(InstanceLock::lastFailure(), InstanceLockFailure::HeldByAnotherProcess);

    const fs::path runtime = folder / "runtime";
    fs::create_directory(runtime);
    // Once a runtime folder is set, the bare name is used inside it, and the lock still held in
    // the temporary folder is a different file.
    environment.set("XDG_RUNTIME_DIR", runtime.string());
    std::optional<InstanceLock> inRuntime = InstanceLock::acquire(name);
    ASSERT_TRUE(inRuntime.has_value()) << InstanceLock::failureText();
    EXPECT_EQ(inRuntime->path(), runtime / name) << "a runtime folder is the user's own";
}

TEST(OpenFolder, NeitherFollowsALinkNorWaitsOnAPipe) {
    TemporaryFolder folder;
    writeFile(folder / "target.pbo", "content");
    fs::create_symlink(folder / "target.pbo", folder / "link.pbo");
    makeSpecialFile(folder / "pipe.pbo", SpecialFileKind::Fifo);

    const std::optional<OpenFolder> open = OpenFolder::open(folder.path());
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->openRegularFile("target.pbo"));
    // A symbolic link to that same regular file is refused.
    EXPECT_FALSE(open->openRegularFile("link.pbo"));
    // A pipe with no writer would block a plain open for ever.
    EXPECT_FALSE(open->openRegularFile("pipe.pbo"));
}

TEST(DataFolder, ChoosesTheFirstUsableBase) {
    struct Case {
        const char* name;
        std::optional<std::string> localAppData;
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        fs::path expected;
    };
    // Cases in priority order: a non-empty LOCALAPPDATA, then an absolute XDG_DATA_HOME, then HOME
    // with .local/share; an empty LOCALAPPDATA or a relative XDG_DATA_HOME passes on to the next
    // choice.
    const Case cases[] = {
        {"LOCALAPPDATA wins", "/data/local", "/data/xdg", "/home/p", "/data/local/DayZ"},
        {"empty LOCALAPPDATA", "", "/data/xdg", "/home/p", "/data/xdg/DayZ"},
        {"XDG_DATA_HOME", std::nullopt, "/data/xdg", "/home/p", "/data/xdg/DayZ"},
        {"relative XDG_DATA_HOME is ignored", std::nullopt, "relative", "/home/p",
         "/home/p/.local/share/DayZ"},
        {"home", std::nullopt, std::nullopt, "/home/p", "/home/p/.local/share/DayZ"},
    };
    for (const Case& c : cases) {
        // A new override for each case; all three variables are set every time, with nullopt for
        // those the case leaves unset.
        EnvironmentOverride environment;
        environment.set("LOCALAPPDATA", c.localAppData);
        environment.set("XDG_DATA_HOME", c.xdgDataHome);
        environment.set("HOME", c.home);
        EXPECT_EQ(dataFolder(), c.expected) << "case " << c.name;
    }
}

// A link at the lock file's name is never followed: the file it names is
// neither made nor locked.
TEST(FolderLock, ALinkAtItsNameIsNeverFollowed) {
    TemporaryFolder folder;
    const fs::path target = folder / "elsewhere";
    // The link names a path that does not exist; had tryAcquire followed it, elsewhere would now
    // exist.
    fs::create_symlink(target, folder / ".kestrel-lock");
    const FolderLockAttempt attempt = FolderLock::tryAcquire(folder / ".kestrel-lock");
    EXPECT_FALSE(attempt.lock);
    EXPECT_EQ(attempt.failure, FolderLockFailure::Unavailable);
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
