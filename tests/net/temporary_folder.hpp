/*
 * Creates a folder with a fresh random name under the system's temporary folder and removes it
 * with everything inside when the object ends, ignoring removal errors. Copying is deleted, so
 * only one object removes a given folder.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with the object.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("launcher-test-" + std::to_string(random()) + std::to_string(random()));
            // create_directory returns false when the name already exists, so the loop draws new
            // random numbers until it makes a folder of its own.
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
