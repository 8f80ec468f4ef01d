#include "util/record_file.hpp"

#include <random>
#include <string>

#include "platform/durable_file.hpp"
#include "platform/private_file.hpp"
#include "platform/replace_file.hpp"

namespace {

// A new temporary file beside `path` holding `content`, on the disk. A
// random name: two programs saving the same record at once never write into
// one file, and a name left by a crash or planted beforehand is passed over.
bool writeTemporaryBeside(const std::filesystem::path& path, std::string_view content,
                          std::filesystem::path& temporary, std::error_code& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary = path;
        temporary += ".new-" + std::to_string(random());
        if (writeNewPrivateFile(temporary, content, error)) {
            return true;
        }
        if (error != std::errc::file_exists) {
            return false;
        }
    }
    return false;
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

bool writeRecordFile(const std::filesystem::path& path, std::string_view content,
                     std::error_code& error) {
    std::filesystem::path temporary;
    if (!writeTemporaryBeside(path, content, temporary, error)) {
        return false;
    }
    allowReplacing(path);
    if (!replaceFile(temporary, path, error)) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return flushFolder(folderOf(path), error);
}

bool canWriteIn(const std::filesystem::path& folder, std::error_code& error) {
    std::filesystem::path probe;
    if (!writeTemporaryBeside(folder / ".write-test", "", probe, error)) {
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
}
