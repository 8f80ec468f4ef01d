/*
 * The constructor retries with new random names until it makes a folder that did not exist before,
 * so a test never reuses a leftover folder. operator/ joins a relative name onto it, and the two
 * helpers move bytes in binary mode.
 */
#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// (without following links) when the test ends, plus small file helpers.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

class TestFolder {
public:
    TestFolder() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ =
                base / ("foundation-test-" + std::to_string(random()) + std::to_string(random()));
            // create_directory returns false when the name already exists and throws on other
            // errors, so the loop ends only on a fresh folder or an exception.
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

private:
    std::filesystem::path path_;
};

inline void writeTextFile(const std::filesystem::path& path, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads every byte to end of file; a file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
