/*
 * The constructor names the folder from two random_device draws under the system temporary folder
 * and creates it. Copying is deleted, so only one object ever removes a given folder.
 */
#pragma once
// A fresh temporary folder for one test, removed with everything in it.

#include <filesystem>
#include <random>
#include <string>

class TestFolder {
public:
    TestFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("launcher-ui-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
