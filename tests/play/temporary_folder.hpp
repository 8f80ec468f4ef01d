/*
 * Test helpers for the filesystem: TemporaryFolder owns a uniquely named directory under the
 * system temporary directory for its lifetime, writeFile and readFile move whole files as raw
 * bytes, and waitFor polls a condition every 10 ms.
 */
#pragma once
// A fresh folder per test, removed with everything in it afterwards.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device random;
        // Two random_device draws make up the name, so folders of tests running at once are
        // unlikely to collide.
        path_ = std::filesystem::temp_directory_path() /
                ("launcher-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        // remove_all takes an error_code, so a failed cleanup cannot throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Polls until the condition holds or the time is up; true when it held.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once even with a zero limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
