#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/wait_for.hpp"
#include "support/test_files.hpp"

namespace fs = std::filesystem;

namespace {

// Records its working folder and then every argument after $0, each ended by
// a NUL, into "report" beside itself; the rename makes the report appear
// whole.
const std::string recordArguments =
    "#!/bin/sh\n"
    "report=\"$(dirname \"$0\")/report\"\n"
    "{ pwd; for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done; echo; } > "
    "\"$report.tmp\"\n"
    "mv \"$report.tmp\" \"$report\"\n";

std::string expectedReport(const fs::path& workingFolder,
                           const std::vector<std::string>& arguments) {
    std::string text = workingFolder.native() + "\n";
    for (const std::string& argument : arguments) {
        text += argument;
        text += '\0';
    }
    return text + "\n";
}

std::string uniqueName(const std::string& stem) {
    std::random_device random;
    return stem + "-" + std::to_string(random() % 100000000);
}

// Whether a live process runs the executable or script of that file name.
bool isRunning(const std::string& name) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string id = entry.path().filename().native();
        if (id.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = readFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.substr(close + 2, 1) == "Z") {
            continue;
        }
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error).filename() == name) {
            return true;
        }
        const std::string commandLine = readFile(entry.path() / "cmdline");
        std::size_t start = 0;
        for (int index = 0; index < 3 && start < commandLine.size(); ++index) {
            const std::size_t end = commandLine.find('\0', start);
            if (fs::path(commandLine.substr(start, end - start)).filename() == name) {
                return true;
            }
            start = end == std::string::npos ? commandLine.size() : end + 1;
        }
    }
    return false;
}

// Whether any process, finished but uncollected ones included, carries that
// short name (at most 15 bytes, the kernel's limit).
bool anyProcessNamed(const std::string& shortName) {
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
    ASSERT_LE(name.size(), 15u);
    fs::copy_file(PROCESS_HELPER, folder / name);
    ASSERT_TRUE(runProgram(folder / name, {"sleep", "0"}));
    EXPECT_TRUE(waitFor([&] { return !anyProcessNamed(name); }))
        << name << " ended but was never collected";
}

TEST(ProcessPaths, ExecutablePathAndFolder) {
    const fs::path self = executablePath();
    EXPECT_TRUE(self.is_absolute()) << self;
    EXPECT_EQ(self.filename(), "platform_process_test");
    EXPECT_EQ(executableFolder(), self.parent_path());
}

TEST(ProcessPaths, FileNameAndFolderOfPath) {
    struct Case {
        std::string path;
        std::string fileName;
        std::string folder;
    };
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

TEST(RunProgram, ArgumentsArriveExactlyAsGivenInAPathWithBlanks) {
    TemporaryFolder folder;
    const fs::path programFolder = folder / "Program Files/Day Z";
    fs::create_directories(programFolder);
    const fs::path program = programFolder / "record arguments.sh";
    writeScript(program, recordArguments);
    const std::vector<std::string> arguments = {"plain", "with blanks",     "",
                                                "$HOME", "; echo injected", "\"quoted\"",
                                                "*",     "-update",         "caf\xC3\xA9"};

    ASSERT_TRUE(runProgram(program, arguments));
    EXPECT_EQ(waitForReport(programFolder / "report"),
              expectedReport(fs::current_path(), arguments));
}

TEST(RunProgram, NoArgumentsAndAWorkingFolder) {
    TemporaryFolder folder;
    const fs::path program = folder / "record.sh";
    writeScript(program, recordArguments);
    const fs::path workingFolder = folder / "work folder";
    fs::create_directory(workingFolder);

    // A relative program is found from our folder, not from the child's.
    const fs::path relativeProgram = program.lexically_relative(fs::current_path());
    ASSERT_TRUE(relativeProgram.is_relative()) << relativeProgram;
    ASSERT_TRUE(runProgram(relativeProgram, {}, workingFolder));
    EXPECT_EQ(waitForReport(folder / "report"), expectedReport(workingFolder, {}));
}

TEST(RunProgram, ProgramsThatCannotStartGiveFalse) {
    TemporaryFolder folder;
    writeFile(folder / "not executable", "#!/bin/sh\n");
    fs::permissions(folder / "not executable", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(folder / "a folder");
    writeScript(folder / "ok.sh", "#!/bin/sh\n");
    struct Case {
        const char* name;
        fs::path program;
        fs::path workingFolder;
    };
    const Case cases[] = {
        {"missing file", folder / "missing.exe", {}},
        {"empty program", {}, {}},
        {"not executable", folder / "not executable", {}},
        {"a folder", folder / "a folder", {}},
        {"missing working folder", folder / "ok.sh", folder / "missing"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(runProgram(c.program, {"x"}, c.workingFolder)) << "case " << c.name;
    }
}

TEST(MakeOwnerExecutable, MakesADownloadedFileRunnable) {
    TemporaryFolder folder;
    const fs::path program = folder / "downloaded.sh";
    writeFile(program, recordArguments);
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(runProgram(program, {}));

    ASSERT_TRUE(makeOwnerExecutable(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::group_exec, fs::perms::none)
        << "only the owner's execute bit is added";
    ASSERT_TRUE(runProgram(program, {"ran"}));
    EXPECT_EQ(waitForReport(folder / "report"), expectedReport(fs::current_path(), {"ran"}));
    EXPECT_FALSE(makeOwnerExecutable(folder / "missing"));
}

TEST(KillProcessesByName, KillsSameNamedExecutablesButNotOthers) {
    TemporaryFolder folder;
    // Longer than the kernel's 15-byte process name, so the full name must
    // come from the executable's path.
    const std::string name = uniqueName("DayZ_x64_fake_game") + ".exe";
    const std::string otherName = uniqueName("other-program");
    fs::copy_file(PROCESS_HELPER, folder / name);
    fs::copy_file(PROCESS_HELPER, folder / otherName);
    ASSERT_TRUE(runProgram(folder / name, {"sleep", "60"}));
    ASSERT_TRUE(runProgram(folder / name, {"sleep", "60"}));
    ASSERT_TRUE(runProgram(folder / otherName, {"sleep", "60"}));
    ASSERT_TRUE(waitFor([&] { return isRunning(name) && isRunning(otherName); }));

    EXPECT_TRUE(killProcessesByName(name));
    EXPECT_TRUE(waitFor([&] { return !isRunning(name); })) << name << " still runs";
    EXPECT_TRUE(isRunning(otherName)) << "a differently named program must stay";

    EXPECT_TRUE(killProcessesByName(otherName));
    EXPECT_TRUE(waitFor([&] { return !isRunning(otherName); }));
}

TEST(KillProcessesByName, KillsAScriptUnderItsOwnName) {
    TemporaryFolder folder;
    const std::string name = uniqueName("fake game script") + ".exe";
    writeScript(folder / name, "#!/bin/sh\nwhile :; do sleep 0.2; done\n");
    ASSERT_TRUE(runProgram(folder / name, {}));
    ASSERT_TRUE(waitFor([&] { return isRunning(name); }));

    EXPECT_TRUE(killProcessesByName(name));
    EXPECT_TRUE(waitFor([&] { return !isRunning(name); })) << name << " still runs";
}

TEST(KillProcessesByName, NeverKillsTheCaller) {
    TemporaryFolder folder;
    const std::string name = uniqueName("launcher-copy");
    fs::copy_file(PROCESS_HELPER, folder / name);
    ASSERT_TRUE(runProgram(folder / name, {"sleep", "60"}));
    ASSERT_TRUE(waitFor([&] { return isRunning(name); }));

    // The second copy kills by its own name: the sleeping copy ends, the
    // caller lives on to write its report.
    ASSERT_TRUE(runProgram(folder / name, {"kill-own-name", (folder / "report").native()}));
    EXPECT_EQ(waitForReport(folder / "report"), "survived true\n");
    EXPECT_TRUE(waitFor([&] { return !isRunning(name); })) << "the sleeping copy still runs";
}

TEST(FindProgramOnPath, FindsAbsoluteExecutables) {
    const fs::path shell = findProgramOnPath("sh");
    EXPECT_TRUE(shell.is_absolute()) << shell;
    EXPECT_EQ(shell.filename(), "sh");
    EXPECT_TRUE(findProgramOnPath("no-such-program-anywhere-42").empty());
    EXPECT_TRUE(findProgramOnPath("").empty());
    EXPECT_TRUE(findProgramOnPath("/bin/sh").empty()) << "names only, not paths";
}

}  // namespace
