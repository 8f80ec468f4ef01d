// The contract of starting and ending programs, the same for every backend.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/process_helper.hpp"
#include "support/running_processes.hpp"
#include "support/test_files.hpp"

namespace fs = std::filesystem;

namespace {

// Checks the process functions every backend must share: the running executable's path, splitting
// path strings into file name and folder, runProgram passing arguments unchanged, honouring a
// working folder and returning false when a program cannot start, making a program executable,
// killing by name without killing the caller, telling whether a program runs, and finding a name
// on PATH. Children are copies of the process helper whose file names choose their behaviour or
// keep them apart; they report through files read by waitForReport. uniqueName appends a random
// number below 100000000 to a stem.
std::string uniqueName(const std::string& stem) {
    std::random_device random;
    return stem + "-" + std::to_string(random() % 100000000);
}

// Makes a folder the current one for one test.
class CurrentFolder {
public:
    // Saves the current folder before switching and restores it in the destructor, so a failing
    // assertion that leaves the test early still puts it back; copying is deleted so the restore
    // happens only once.
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolder() { fs::current_path(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path previous_;
};

TEST(ProcessPaths, ExecutablePathAndFolder) {
    const fs::path self = executablePath();
    EXPECT_TRUE(self.is_absolute()) << self;
    // The test binary must be named platform_test; stem drops any extension such as .exe.
    EXPECT_EQ(self.stem(), "platform_test");
    EXPECT_TRUE(fs::is_regular_file(self)) << self;
    EXPECT_EQ(executableFolder(), self.parent_path());
}

TEST(ProcessPaths, FileNameAndFolderOfPath) {
    struct Case {
        std::string path;
        std::string fileName;
        std::string folder;
    };
    // Either separator splits; a path with no separator is both its own name and its own folder,
    // as "ai.pbo" shows; a trailing separator gives an empty name, and "/launcher" an empty
    // folder.
    const Case cases[] = {
        {"D:\\Games\\DayZ\\Addons\\ai.pbo", "ai.pbo", "D:\\Games\\DayZ\\Addons"},
        {"/games/dayz/addons/ai.pbo", "ai.pbo", "/games/dayz/addons"},
        {"mixed\\and/both\\file.tar.gz", "file.tar.gz", "mixed\\and/both"},
        {"ai.pbo", "ai.pbo", "ai.pbo"},
        {"folder/", "", "folder"},
        {"/launcher", "launcher", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNameOfPath(c.path), c.fileName) << "file name of '" << c.path << "'";
        EXPECT_EQ(folderOfPath(c.path), c.folder) << "folder of '" << c.path << "'";
    }
}

// Every argument arrives whole and unchanged: nothing splits, joins, quotes
// or expands it, and the program's own path may hold blanks and a name
// outside ASCII.
TEST(RunProgram, ArgumentsArriveExactlyAsGiven) {
    TemporaryFolder folder;
    // The folder name has blanks and non-ASCII bytes, so the program's own path is part of the
    // test.
    const fs::path programFolder = folder / "Program Files" / "\xC5\x81ukasz Day Z";
    fs::create_directories(programFolder);
    const fs::path program = copyOfProcessHelper(programFolder, "record arguments");
    // Each entry tests a way arguments get mangled: an empty string, a shell variable and
    // separator, quotes, a wildcard, backslashes before an end or a quote, leading double
    // backslashes, a tab and non-ASCII bytes.
    const std::vector<std::string> arguments = {
        "plain",
        "with blanks",
        "",
        "$HOME",
        "; echo injected",
        "\"quoted\"",
        "\" -mod=@evil",
        "*",
        "-update",
        "caf\xC3\xA9",
        "-name=\xC5\x81ukasz \"the\" \\best\\",
        "trailing backslash\\",
        "C:\\Games\\DayZ\\",
        "\\\\server\\share",
        "tab\there",
        "-mod=@CF;@Dabs Framework",
    };

    ASSERT_TRUE(runProgram(program, arguments));
    // The helper reports its working folder, then each argument ended by a NUL byte; with no
    // working folder given, the child's is ours.
    EXPECT_EQ(waitForReport(programFolder / "report"),
              recordedReport(fs::current_path(), arguments));
}

TEST(RunProgram, NoArgumentsAndAWorkingFolder) {
    TemporaryFolder folder;
    const fs::path program = copyOfProcessHelper(folder / "programs", "record");
    const fs::path workingFolder = folder / "work folder";
    fs::create_directory(workingFolder);

    // A relative program is found from our folder, not from the child's.
    CurrentFolder current(folder.path());
    // The relative path exists only from folder, not from the work folder, so resolving it from
    // the child's working folder would fail.
    ASSERT_TRUE(runProgram(fs::path("programs") / program.filename(), {}, workingFolder));
    EXPECT_EQ(waitForReport(folder / "programs" / "report"), recordedReport(workingFolder, {}));
}

TEST(RunProgram, ProgramsThatCannotStartGiveFalse) {
    TemporaryFolder folder;
    writeFile(folder / "not a program.exe", "plain text\n");
    fs::permissions(folder / "not a program.exe", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(folder / "a folder");
    const fs::path program = copyOfProcessHelper(folder.path(), "record");
    struct Case {
        const char* name;
        fs::path program;
        fs::path workingFolder;
    };
    // Each case must give false: a missing file, an empty path, a text file without the execute
    // bit, a directory, and a real program with a missing working folder.
    const Case cases[] = {
        {"missing file", folder / "missing.exe", {}},
        {"empty program", {}, {}},
        {"not a program", folder / "not a program.exe", {}},
        {"a folder", folder / "a folder", {}},
        {"missing working folder", program, folder / "missing"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(runProgram(c.program, {"x"}, c.workingFolder)) << "case " << c.name;
    }
    // No report means the real program of the last case never ran, either.
    EXPECT_FALSE(fs::exists(folder / "report")) << "a program ran";
}

TEST(MakeOwnerExecutable, ADownloadedProgramRunsAfterwards) {
    TemporaryFolder folder;
    const fs::path program = copyOfProcessHelper(folder.path(), "record downloaded");
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(makeOwnerExecutable(program));
    ASSERT_TRUE(runProgram(program, {"ran"}));
    EXPECT_EQ(waitForReport(folder / "report"), recordedReport(fs::current_path(), {"ran"}));
    // A missing file cannot be made executable.
    EXPECT_FALSE(makeOwnerExecutable(folder / "missing.exe"));
}

TEST(KillProcessesByName, EndsSameNamedProgramsButNotOthers) {
    TemporaryFolder folder;
    // Longer than Linux's 15-byte process name, so the whole name must come
    // from the executable's path.
    const fs::path game =
        copyOfProcessHelper(folder.path(), uniqueName("DayZ_x64_fake_game") + ".exe");
    const fs::path other = copyOfProcessHelper(folder.path(), uniqueName("other-program"));
    const std::string name = game.filename().string();
    const std::string otherName = other.filename().string();
    // Two copies of game and one of other run together, so the kill must end both same-named
    // copies and leave other alone.
    ASSERT_TRUE(runProgram(game, {"sleep", "60"}));
    ASSERT_TRUE(runProgram(game, {"sleep", "60"}));
    ASSERT_TRUE(runProgram(other, {"sleep", "60"}));
    ASSERT_TRUE(waitFor([&] {
        return runningProcessesNamed(name) == 2 && runningProcessesNamed(otherName) == 1;
    })) << runningProcessesNamed(name)
        << " and " << runningProcessesNamed(otherName) << " seen";

    EXPECT_TRUE(killProcessesByName(name));
    EXPECT_TRUE(waitFor([&] { return runningProcessesNamed(name) == 0; })) << name << " still runs";
    EXPECT_EQ(runningProcessesNamed(otherName), 1) << "a differently named program must stay";

    // Ends the remaining child so it does not outlive the test.
    EXPECT_TRUE(killProcessesByName(otherName));
    EXPECT_TRUE(waitFor([&] { return runningProcessesNamed(otherName) == 0; }));
}

TEST(KillProcessesByName, NeverKillsTheCaller) {
    TemporaryFolder folder;
    const fs::path program = copyOfProcessHelper(folder.path(), uniqueName("launcher-copy"));
    const std::string name = program.filename().string();
    ASSERT_TRUE(runProgram(program, {"sleep", "60"}));
    ASSERT_TRUE(waitFor([&] { return runningProcessesNamed(name) == 1; }));

    // The second copy kills by its own name: the sleeping copy ends, the
    // caller lives on to write its report.
    ASSERT_TRUE(runProgram(program, {"kill-own-name", (folder / "report").string()}));
    // "survived true" means killProcessesByName returned true and the caller lived on to write the
    // report.
    EXPECT_EQ(waitForReport(folder / "report"), "survived true\n");
    EXPECT_TRUE(waitFor([&] { return runningProcessesNamed(name) == 0; }))
        << "the sleeping copy still runs";
}

TEST(ProgramIsRunning, WhileItsProcessRuns) {
    TemporaryFolder folder;
    const fs::path game = copyOfProcessHelper(folder.path(), uniqueName("running-game") + ".exe");
    // A unique name, so no process can match before the start.
    EXPECT_FALSE(programIsRunning(game)) << "a program that was never started";
    ASSERT_TRUE(runProgram(game, {"sleep", "60"}));
    // Waits until the child is seen, so the check below does not race its start.
    ASSERT_TRUE(waitFor([&] { return runningProcessesNamed(game.filename().string()) == 1; }));
    EXPECT_TRUE(programIsRunning(game));

    ASSERT_TRUE(killProcessesByName(game.filename().string()));
    EXPECT_TRUE(waitFor([&] { return !programIsRunning(game); }))
        << "an ended game still counts as running";
}

TEST(FindProgramOnPath, FindsProgramsOfThePathFoldersByName) {
    TemporaryFolder folder;
    const fs::path program = copyOfProcessHelper(folder.path(), "opener");
    EnvironmentOverride environment;
    // PATH holds only the test folder, so the helper copy is the only program that can be found.
    environment.set("PATH", folder.path().string());

    EXPECT_EQ(findProgramOnPath("opener"), program);
    // The copy's actual file name finds the same path as the name it was given.
    EXPECT_EQ(findProgramOnPath(program.filename().string()), program);
    EXPECT_TRUE(findProgramOnPath("no-such-program-anywhere-42").empty());
    EXPECT_TRUE(findProgramOnPath("").empty());
    // Only bare names are searched; a path, even to an existing program, and an empty name both
    // give an empty path.
    EXPECT_TRUE(findProgramOnPath(program.string()).empty()) << "names only, not paths";
}

}  // namespace
