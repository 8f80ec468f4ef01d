#pragma once
// Polls a condition for up to a generous limit: children start and end
// asynchronously. Returns whether the condition came true.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_files.hpp"

// The whole text of a file once it exists and ends with a line feed (the
// writers finish every report with one).
inline std::string waitForReport(const std::filesystem::path& path) {
    std::string text;
    waitFor([&] {
        text = readFile(path);
        return !text.empty() && text.back() == '\n';
    });
    return text;
}

inline void writeScript(const std::filesystem::path& path, const std::string& body) {
    writeFile(path, body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}
