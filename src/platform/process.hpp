#pragma once
// Where the launcher runs from, and starting and ending other programs.
// Programs are started from an argument vector, never through a shell, and
// never waited for; a started program that ends leaves nothing behind in the
// system's process table. Nothing here shows anything to the player.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Full path of the running executable.
std::filesystem::path executablePath();

// The folder of the running executable: executablePath() up to, not
// including, its last separator.
std::filesystem::path executableFolder();

// The path up to, not including, its last '/' or '\\'; the whole path when
// it has neither.
std::string folderOfPath(std::string_view path);

// The part of a path after its last '/' or '\\' (the whole text when it has
// neither): "D:\\Games\\DayZ\\ai.pbo" and "a/b/ai.pbo" both give "ai.pbo".
std::string fileNameOfPath(std::string_view path);

// Starts the program with exactly these arguments (argv[0] is the program's
// file name). The program is taken as given, not searched on PATH; a
// relative path is taken from our current folder. With a working folder the
// child starts there. The
// child inherits no open file of ours beyond the standard input, output and
// error. True when the program was started.
bool runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& workingFolder = {});

// Ends at once, without asking, every process of the same user whose
// executable's file name is executableName (a script counts under its own
// name), never the calling process. Does not wait for them to end. False when
// the process list cannot be read or a matching process could not be ended.
bool killProcessesByName(std::string_view executableName);

// Whether the program at this path runs now. On Windows a running
// executable cannot be opened for writing, whoever started it. Elsewhere a
// process of this user carries the program's file name, found as
// killProcessesByName finds it: a Windows program under Wine or Proton runs
// as a process named after its .exe (with its Windows path on the command
// line), while the file itself stays free. On Windows a missing file is
// created empty by the test.
bool programIsRunning(const std::filesystem::path& program);

// Whether the file is a Windows program (it begins with "MZ") that this
// system cannot start by itself, so that it needs Steam or Wine. Always
// false on Windows; false for a file that cannot be read.
bool needsWindowsRunner(const std::filesystem::path& file);

// Lets the owner run the file: a downloaded file may not be runnable yet.
// True when the file is there and its owner may run it.
bool makeOwnerExecutable(const std::filesystem::path& file);

// The first executable file of that name in the folders of the PATH
// environment variable; empty when there is none.
std::filesystem::path findProgramOnPath(std::string_view name);
