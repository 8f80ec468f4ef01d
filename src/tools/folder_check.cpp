/*
 * Decides whether a tool may change a folder: trailing slashes are dropped, ASCII capitals are
 * lowered, and the last path component is searched for any of three words.
 */
#include "tools/folder_check.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

bool passesGameFolderCheck(const std::filesystem::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // The length is checked after trimming, so "/ab/" becomes "/ab", three characters, and fails;
    // a bare "/" is kept as one character.
    if (text.size() < 4) {
        return false;
    }
    const auto slash = text.find_last_of('/');
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    constexpr std::array<std::string_view, 3> words = {"dz", "dayz", "kestrelmor"};
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return name.find(word) != std::string::npos; });
}
