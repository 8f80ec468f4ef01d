#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/running_processes.hpp"

namespace fs = std::filesystem;

namespace {

// A process that ends while it is looked at fails the read with ESRCH, which
// the stream library throws: it reads as empty, a process no longer there.
std::string readProcessFile(const fs::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// The program of a process: its executable, or a script among the first
// words of its command line (the interpreter, its options, the script).
bool runs(const fs::path& process, const std::string& fileName) {
    std::error_code error;
    if (fs::read_symlink(process / "exe", error).filename() == fileName) {
        return true;
    }
    const std::string commandLine = readProcessFile(process / "cmdline");
    std::size_t start = 0;
    for (int index = 0; index < 3 && start < commandLine.size(); ++index) {
        const std::size_t end = commandLine.find('\0', start);
        if (fs::path(commandLine.substr(start, end - start)).filename() == fileName) {
            return true;
        }
        start = end == std::string::npos ? commandLine.size() : end + 1;
    }
    return false;
}

}  // namespace

int runningProcessesNamed(const std::string& fileName) {
    int count = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().native();
        if (id.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = readProcessFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.substr(close + 2, 1) == "Z") {
            continue;
        }
        if (runs(entry.path(), fileName)) {
            ++count;
        }
    }
    return count;
}
