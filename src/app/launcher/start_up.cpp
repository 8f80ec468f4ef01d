#include "app/launcher/start_up.hpp"

#include <array>
#include <cstddef>

LauncherRole selectRole(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && arguments.front() == "-update") {
        return LauncherRole::HandOver;
    }
    return LauncherRole::Normal;
}

namespace {

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string asciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace

bool isInsideGameFolder(std::string_view launcherFolder) {
    if (characterCount(launcherFolder) < 4) {
        return false;
    }
    const std::string folder = asciiLowerCase(launcherFolder);
    const std::size_t separator = folder.find_last_of("\\/");
    const std::string_view name = separator == std::string::npos
                                      ? std::string_view(folder)
                                      : std::string_view(folder).substr(separator + 1);
    constexpr std::array<std::string_view, 3> words{"dz", "dayz", "kestrelmor"};
    for (const std::string_view word : words) {
        if (name.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}
