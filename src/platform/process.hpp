#pragma once
// Where the launcher runs from, and starting and ending other programs.
// Programs are started from an argument vector, never through a shell, and
// never waited for; their exit is collected in the background so that no
// zombie processes pile up. Nothing here shows anything to the player.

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
// child inherits no open file of ours beyond stdin, stdout and stderr. True
// when the program was started.
bool runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& workingFolder = {});

// Sends SIGKILL to every process of the same user whose executable's file
// name is executableName (a script counts under its own name), never to the
// calling process. Does not wait for them to end. False when the process list
// cannot be read or a matching process could not be signalled.
bool killProcessesByName(std::string_view executableName);

// Adds the owner's execute permission: a downloaded file has none.
bool makeOwnerExecutable(const std::filesystem::path& file);

// The first executable file of that name in the folders of $PATH; empty when
// there is none.
std::filesystem::path findProgramOnPath(std::string_view name);
