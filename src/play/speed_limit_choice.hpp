#pragma once
// The player's download speed limit: the menu's choices, the label the menu
// shows, and the small file speedLimit in the data folder that keeps the
// choice between runs (the bytes per second as decimal digits, 0 for none).
// Without a readable file the build's default holds.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

// One MB/s as the window counts it: 2^20 bytes a second.
inline constexpr std::uint64_t bytesPerMegabyte = 1024 * 1024;

// The menu's choices in the order a click steps through them; 0 is none.
inline constexpr std::array<std::uint64_t, 6> speedLimitChoices{0,
                                                                1 * bytesPerMegabyte,
                                                                2 * bytesPerMegabyte,
                                                                5 * bytesPerMegabyte,
                                                                10 * bytesPerMegabyte,
                                                                20 * bytesPerMegabyte};

struct SpeedLimitChoice {
    // Where the choice is kept; empty: nowhere, it lasts as long as the window.
    std::filesystem::path file;
    std::uint64_t bytesPerSecond = 0;
};

// The choice kept in `dataFolder`, or `buildDefault` when there is none (no
// data folder, no file, or a file that holds no number).
SpeedLimitChoice loadSpeedLimitChoice(const std::filesystem::path& dataFolder,
                                      std::uint64_t buildDefault);

// Writes the choice over its file; false when it could not be kept.
bool saveSpeedLimitChoice(const SpeedLimitChoice& choice);

// The choice after `bytesPerSecond`: the next larger one, and after the
// largest none. A limit that is not among the choices (a build's default)
// steps to the first one above it.
std::uint64_t nextSpeedLimit(std::uint64_t bytesPerSecond);

// The menu entry's text: "Speed: Unlimited", "Speed: 2 MB/s".
std::string speedLimitLabel(std::uint64_t bytesPerSecond);
