#pragma once
// Polls a condition for up to a generous limit: children start and end
// asynchronously. Returns whether the condition came true.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "util/test_folder.hpp"

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The whole text of a file once it exists and ends with a line feed (the
// writers finish every report with one).
inline std::string waitForReport(const std::filesystem::path& path) {
    std::string text;
    waitFor([&] {
        text = readTextFile(path);
        return !text.empty() && text.back() == '\n';
    });
    return text;
}

inline void writeScript(const std::filesystem::path& path, const std::string& body) {
    writeTextFile(path, body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}
