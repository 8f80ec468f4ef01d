/*
 * Loads, saves, steps and labels the player's download speed limit. The choice lives in one small
 * file in the data folder; an empty path keeps it in memory only, and saving then returns false.
 * nextSpeedLimit walks the fixed choice table upward and wraps to 0, no limit, after the largest.
 */
#include "play/speed_limit_choice.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "settings/launcher_settings.hpp"
#include "util/file_system.hpp"
#include "util/record_file.hpp"
#include "util/text.hpp"

SpeedLimitChoice loadSpeedLimitChoice(const std::filesystem::path& dataFolder,
                                      std::uint64_t buildDefault) {
    SpeedLimitChoice choice{{}, buildDefault};
    if (dataFolder.empty()) {
        return choice;
    }
    // The path is kept even when the file cannot be read, so a later save creates it where a load
    // would find it.
    choice.file = dataFolder / LauncherSettings::speedLimitFileName;
    std::string content;
    // "0" is a choice (no limit); anything without a leading digit is none.
    if (readWholeFile(choice.file, content) && !content.empty() &&
        std::isdigit(static_cast<unsigned char>(content.front())) != 0) {
        choice.bytesPerSecond = toSizeOrZero(content);
    }
    return choice;
}

bool saveSpeedLimitChoice(const SpeedLimitChoice& choice) {
    if (choice.file.empty()) {
        return false;
    }
    std::error_code error;
    return writeRecordFile(choice.file, std::to_string(choice.bytesPerSecond) + "\n", error);
}

// Zero steps to the first real limit, 1 MB/s.
std::uint64_t nextSpeedLimit(std::uint64_t bytesPerSecond) {
    if (bytesPerSecond == 0) {
        return speedLimitChoices[1];
    }
    // The search starts past the leading 0, so for example 2 MB/s finds 5 MB/s, 3 MB/s (not a
    // choice) also finds 5 MB/s, and 20 MB/s finds the end and wraps to 0.
    const auto above =
        std::upper_bound(speedLimitChoices.begin() + 1, speedLimitChoices.end(), bytesPerSecond);
    return above == speedLimitChoices.end() ? 0 : *above;
}

std::string speedLimitLabel(std::uint64_t bytesPerSecond) {
    if (bytesPerSecond == 0) {
        return "Speed: Unlimited";
    }
    char text[48];
    // %.3g drops trailing zeros, so 2 MB/s prints as "2" and 1.5 MB/s as "1.5"; 48 bytes hold any
    // such line.
    std::snprintf(text, sizeof text, "Speed: %.3g MB/s",
                  static_cast<double>(bytesPerSecond) / static_cast<double>(bytesPerMegabyte));
    return text;
}
