#pragma once
// Helpers shared by the kestrel tests: files written and read whole, a
// sample game folder, and a command run in-process with its output kept.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.hpp"
#include "tools/commands.hpp"

inline std::string patternText(std::size_t size, char first) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(first + i % 23);
    }
    return text;
}

// relative path ('/' separators) -> content
using FileSet = std::vector<std::pair<std::string, std::string>>;

inline FileSet sampleGameFiles() {
    return {
        {"DayZ_x64.exe", patternText(70'000, 'a')},
        {"addons/ai.pbo", patternText(300'000, 'b')},
        {"addons/sub/deep/weapons.pbo", patternText(1'000, 'c')},
        {"keys/kestrel key.bikey", "key with a blank in its name"},
        {"empty.txt", ""},
    };
}

inline void writeFiles(const std::filesystem::path& folder, const FileSet& files) {
    for (const auto& [relative, content] : files) {
        writeFile(folder / relative, content);
    }
}

struct CommandOutput {
    int exitCode = -1;
    std::string out;
    std::string err;
};

template <typename Command>
CommandOutput runCommand(Command command, std::vector<std::string> arguments,
                         const std::string& input = "", bool inputIsTerminal = false) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err, inputIsTerminal, false};
    CommandOutput result;
    result.exitCode = command(std::span<const std::string>(arguments), console);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// Fast waits for kestrel sync: a failed file is retried at once.
inline SyncTimings fastSyncTimings() {
    using namespace std::chrono_literals;
    SyncTimings timings;
    timings.stallLimit = 5s;
    timings.retryPause = 1ms;
    timings.reportPoll = 5ms;
    timings.displayInterval = 5ms;
    return timings;
}

// The last non-empty line of a text.
inline std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') {
        trimmed.pop_back();
    }
    const auto newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}
