// A small program the platform tests start as a child, the same on every
// system. It reports through files, so the tests need no pipes.
//   record...  (a copy whose name starts with "record") writes its working
//              folder and its arguments to "report" beside itself
//   process_helper sleep SECONDS
//   process_helper kill-own-name REPORT_FILE
//   process_helper hold-lock FOLDER NAME READY_FILE
//   process_helper hold-folder-lock LOCK_FILE READY_FILE

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_lock.hpp"
#include "platform/instance_lock.hpp"
#include "platform/process.hpp"
#include "support/program_arguments.hpp"

namespace fs = std::filesystem;

namespace {

// Written beside, then renamed into place, so that a reader never sees half.
void writeReport(const fs::path& path, const std::string& text) {
    const fs::path partial = path.string() + ".partial";
    std::ofstream(partial, std::ios::binary) << text;
    fs::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = programArguments(argc, argv);
    const fs::path self = executablePath();
    if (self.filename().string().rfind("record", 0) == 0) {
        std::string text = fs::current_path().string() + "\n";
        for (std::size_t index = 1; index < arguments.size(); ++index) {
            text += arguments[index];
            text += '\0';
        }
        writeReport(self.parent_path() / "report", text + "\n");
        return 0;
    }
    const std::string mode = arguments.size() > 1 ? arguments[1] : "";
    if (mode == "sleep" && arguments.size() == 3) {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(arguments[2])));
        return 0;
    }
    if (mode == "kill-own-name" && arguments.size() == 3) {
        const bool result = killProcessesByName(self.filename().string());
        writeReport(arguments[2], std::string("survived ") + (result ? "true" : "false") + "\n");
        return 0;
    }
    if (mode == "hold-lock" && arguments.size() == 5) {
        auto lock = InstanceLock::acquireIn(arguments[2], arguments[3]);
        writeReport(arguments[4],
                    (lock ? "locked" : "failed: " + InstanceLock::failureText()) + "\n");
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode == "hold-folder-lock" && arguments.size() == 4) {
        const FolderLockAttempt attempt = FolderLock::tryAcquire(arguments[2]);
        writeReport(arguments[3],
                    (attempt.lock ? "locked" : "failed: " + attempt.failureText) + "\n");
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    std::cerr << "usage: process_helper sleep SECONDS | kill-own-name REPORT_FILE |"
                 " hold-lock FOLDER NAME READY_FILE | hold-folder-lock LOCK_FILE READY_FILE\n";
    return 2;
}
