#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/process.hpp"

extern char** environ;

namespace fs = std::filesystem;

fs::path executablePath() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

fs::path executableFolder() {
    return folderOfPath(executablePath().native());
}

namespace {

// Holds the spawn attributes and file actions for one start and frees them
// on every way out.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    bool ready = false;

    SpawnSetup() {
        if (posix_spawnattr_init(&attributes) != 0) {
            return;
        }
        if (posix_spawn_file_actions_init(&actions) != 0) {
            posix_spawnattr_destroy(&attributes);
            return;
        }
        ready = true;
    }
    ~SpawnSetup() {
        if (ready) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Collects the child's exit in the background, so that a finished game or
// opener does not stay behind as a zombie for the launcher's whole life.
void reapInBackground(pid_t child) {
    try {
        std::thread([child] {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the program has started all the same, and only
        // its exit status stays uncollected.
    }
}

}  // namespace

bool runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                const fs::path& workingFolder) {
    if (program.empty()) {
        return false;
    }
    SpawnSetup setup;
    if (!setup.ready) {
        return false;
    }
    // The child gets default signal handling and an empty mask, whatever the
    // launcher (or libcurl, which ignores SIGPIPE) has set for itself.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &emptyMask);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // No lock file, socket or download of ours leaks into the game.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(&setup.actions, workingFolder.c_str()) != 0) {
        return false;
    }

    std::string name = program.filename().native();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(name.data());
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // Resolved against our own current folder, not the child's working
    // folder, which posix_spawn would otherwise use for a relative path.
    std::error_code absoluteError;
    const fs::path absoluteProgram = fs::absolute(program, absoluteError);
    if (absoluteError) {
        return false;
    }
    pid_t child = 0;
    if (posix_spawn(&child, absoluteProgram.c_str(), &setup.actions, &setup.attributes, argv.data(),
                    environ) != 0) {
        return false;
    }
    reapInBackground(child);
    return true;
}

namespace {

// A process that ends while its /proc files are read makes the read fail
// (ESRCH), which the stream library throws from inside the iterator: such a
// process is read as having no command line.
std::string readWholeFile(const fs::path& path) {
    try {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

std::vector<std::string> commandLineOf(const fs::path& processFolder) {
    const std::string text = readWholeFile(processFolder / "cmdline");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// The kernel keeps only the first 15 bytes of a process's name.
constexpr std::size_t commandNameLength = 15;

bool processHasName(const fs::path& processFolder, std::string_view name) {
    std::error_code error;
    std::string executable = fs::read_symlink(processFolder / "exe", error).native();
    // An executable replaced on disk while it runs (a self-update) still
    // carries its name, with this mark added.
    constexpr std::string_view replacedMark = " (deleted)";
    if (executable.ends_with(replacedMark)) {
        executable.resize(executable.size() - replacedMark.size());
    }
    if (!error && fileNameOfPath(executable) == name) {
        return true;
    }
    std::string command = readWholeFile(processFolder / "comm");
    if (!command.empty() && command.back() == '\n') {
        command.pop_back();
    }
    if (command != name.substr(0, commandNameLength)) {
        return false;
    }
    // A script runs under its interpreter: the script's own path follows the
    // interpreter (and at most one interpreter option) on the command line.
    const std::vector<std::string> arguments = commandLineOf(processFolder);
    for (std::size_t index = 0; index < arguments.size() && index < 3; ++index) {
        if (fileNameOfPath(arguments[index]) == name) {
            return true;
        }
    }
    return false;
}

// Signals through a pidfd where the kernel has them, so that a process id
// reused between the check and the kill cannot hit an unrelated process.
bool killProcess(pid_t pid, int pidDescriptor) {
#ifdef SYS_pidfd_send_signal
    if (pidDescriptor >= 0) {
        return syscall(SYS_pidfd_send_signal, pidDescriptor, SIGKILL, nullptr, 0) == 0 ||
               errno == ESRCH;
    }
#endif
    (void)pidDescriptor;
    return kill(pid, SIGKILL) == 0 || errno == ESRCH;
}

int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

namespace {

// Calls found(pid, pidDescriptor) for every process of this user, other than
// the caller, that carries the name, until it returns false. The descriptor
// is -1 where the kernel has no pidfd. False when the process list cannot be
// read.
template <typename Found>
bool forEachProcessNamed(std::string_view executableName, Found found) {
    std::error_code error;
    fs::directory_iterator processes("/proc", error);
    if (error) {
        return false;
    }
    const pid_t self = getpid();
    const uid_t user = geteuid();
    for (; processes != fs::directory_iterator(); processes.increment(error)) {
        if (error) {
            return false;
        }
        const fs::directory_entry& entry = *processes;
        const std::string idText = entry.path().filename().native();
        if (idText.empty() || idText.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::strtol(idText.c_str(), nullptr, 10));
        if (pid == self) {
            continue;
        }
        const int pidDescriptor = openProcessDescriptor(pid);
        struct stat information {};
        const bool sameUser =
            stat(entry.path().c_str(), &information) == 0 && information.st_uid == user;
        const bool goOn = !(sameUser && processHasName(entry.path(), executableName)) ||
                          found(pid, pidDescriptor);
        if (pidDescriptor >= 0) {
            close(pidDescriptor);
        }
        if (!goOn) {
            break;
        }
    }
    return true;
}

}  // namespace

bool killProcessesByName(std::string_view executableName) {
    if (executableName.empty()) {
        return false;
    }
    bool allSignalled = true;
    const bool listed = forEachProcessNamed(executableName, [&](pid_t pid, int pidDescriptor) {
        if (!killProcess(pid, pidDescriptor)) {
            allSignalled = false;
        }
        return true;
    });
    return listed && allSignalled;
}

bool programIsRunning(const fs::path& program) {
    const std::string name = program.filename().native();
    if (name.empty()) {
        return false;
    }
    bool running = false;
    forEachProcessNamed(name, [&](pid_t, int) {
        running = true;
        return false;
    });
    return running;
}

bool needsWindowsRunner(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    char start[2] = {};
    return stream.read(start, sizeof start) && start[0] == 'M' && start[1] == 'Z';
}

bool makeOwnerExecutable(const fs::path& file) {
    std::error_code error;
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add, error);
    return !error;
}

fs::path findProgramOnPath(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return {};
    }
    const char* searchPath = std::getenv("PATH");
    if (searchPath == nullptr) {
        return {};
    }
    std::string_view folders = searchPath;
    while (!folders.empty()) {
        const std::size_t separator = folders.find(':');
        const std::string_view folder = folders.substr(0, separator);
        folders = separator == std::string_view::npos ? std::string_view()
                                                      : folders.substr(separator + 1);
        // An empty entry is the current folder; a launcher never means that.
        if (folder.empty()) {
            continue;
        }
        fs::path candidate = fs::path(folder) / name;
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}
