#pragma once
// A built program run as a process of its own, with what it printed. POSIX
// only: the tests that include this are built on Linux alone.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.hpp"

extern char** environ;

struct ProgramOutput {
    int exitCode = -1;  // -1 when it could not start or did not exit
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` and nothing on its standard input; its
// outputs go through files in `folder`.
inline ProgramOutput runProgramOutput(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const std::filesystem::path& folder) {
    std::vector<std::string> copies = arguments;
    std::string name = program;
    std::vector<char*> argv = {name.data()};
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string out = (folder / "program-out.txt").string();
    const std::string err = (folder / "program-err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProgramOutput result;
    int status = 0;
    if (failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}
