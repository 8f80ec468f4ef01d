/*
 * Decides from a path's text alone whether its last component contains one of three words,
 * ignoring ASCII letter case; nothing on disk is consulted.
 */
#include "patcher/game_folder.hpp"

#include <array>
#include <string>

#include "util/text.hpp"
#include "util/utf8.hpp"

bool isGameFolder(std::string_view folder) {
    if (utf8CharacterCount(folder) < 4) {
        return false;
    }
    const std::string lower = asciiLowerCase(folder);
    const std::size_t separator = lower.find_last_of("\\/");
    // For "C:\Games\DayZ" the name is "dayz"; a trailing separator leaves an empty name, which
    // matches nothing.
    const std::string_view name = separator == std::string::npos
                                      ? std::string_view(lower)
                                      : std::string_view(lower).substr(separator + 1);
    constexpr std::array<std::string_view, 3> words{"dz", "dayz", "kestrelmor"};
    for (const std::string_view word : words) {
        if (name.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}
