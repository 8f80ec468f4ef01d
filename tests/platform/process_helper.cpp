// A small program the platform tests start as a child:
//   process_helper sleep SECONDS
//   process_helper kill-own-name REPORT_FILE
//   process_helper hold-lock FOLDER NAME READY_FILE
// It reports through files, so the test needs no pipes.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/instance_lock.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sleep" && argc == 3) {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "kill-own-name" && argc == 3) {
        const bool result = killProcessesByName(executablePath().filename().native());
        std::ofstream(argv[2]) << "survived " << (result ? "true" : "false") << '\n';
        return 0;
    }
    if (mode == "hold-lock" && argc == 5) {
        auto lock = InstanceLock::acquireIn(argv[2], argv[3]);
        std::ofstream(argv[4]) << (lock ? "locked" : "failed: " + InstanceLock::failureText())
                               << '\n';
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    std::cerr << "usage: process_helper sleep SECONDS | kill-own-name REPORT_FILE |"
                 " hold-lock FOLDER NAME READY_FILE\n";
    return 2;
}
