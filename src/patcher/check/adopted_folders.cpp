#include "patcher/check/adopted_folders.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "platform/file_names.hpp"
#include "util/file_system.hpp"
#include "util/record_file.hpp"

namespace {

constexpr std::string_view formatLine = "kestrel adopted folders 1";

// The folder as the record names it: absolute, without dots, in UTF-8 on
// every system; links are not resolved, so a folder reached another way
// asks again. Empty when it could not be written as one line.
std::string keyOf(const std::filesystem::path& gameFolder) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(gameFolder, error).lexically_normal();
    if (error) {
        return {};
    }
    // A trailing separator names the same folder.
    if (!folder.has_filename() && folder.has_relative_path()) {
        folder = folder.parent_path();
    }
    const std::u8string text = folder.generic_u8string();
    std::string key(text.begin(), text.end());
    if (key.find_first_of("\r\n") != std::string::npos) {
        return {};
    }
    return key;
}

// The folders the record names; empty when it is missing or damaged. Only
// whole lines count, so a record cut short never names a shorter path.
std::vector<std::string> foldersIn(const std::filesystem::path& record) {
    std::string content;
    if (!readWholeFile(record, content)) {
        return {};
    }
    std::vector<std::string> folders;
    std::string_view rest = content;
    bool first = true;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != formatLine) {
                return {};
            }
            first = false;
        } else if (!line.empty()) {
            folders.emplace_back(line);
        }
    }
    return folders;
}

// Compared as the file system compares names (ignoring case on Windows).
bool sameFolder(const std::string& a, const std::string& b) {
    return fileNameKey(a) == fileNameKey(b);
}

}  // namespace

bool isAdoptedFolder(const std::filesystem::path& record, const std::filesystem::path& gameFolder) {
    const std::string key = keyOf(gameFolder);
    if (key.empty()) {
        return false;
    }
    for (const std::string& folder : foldersIn(record)) {
        if (sameFolder(folder, key)) {
            return true;
        }
    }
    return false;
}

bool recordAdoptedFolder(const std::filesystem::path& record,
                         const std::filesystem::path& gameFolder) {
    const std::string key = keyOf(gameFolder);
    if (key.empty()) {
        return false;
    }
    std::string content(formatLine);
    content += '\n';
    for (const std::string& folder : foldersIn(record)) {
        if (sameFolder(folder, key)) {
            return true;
        }
        content += folder;
        content += '\n';
    }
    content += key;
    content += '\n';
    std::error_code error;
    std::filesystem::create_directories(record.parent_path(), error);
    return writeRecordFile(record, content, error);
}
