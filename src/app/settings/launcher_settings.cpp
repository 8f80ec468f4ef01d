#include "app/settings/launcher_settings.hpp"

#include <array>

#include "build_settings.hpp"

namespace {

std::string composeAboutText() {
    std::string text = "Launcher v";
    text.append(LauncherSettings::version);
    text.append("\n");
    constexpr std::array<std::string_view, 10> credits = {
        "Copyright (c) the Kestrelmor launcher team",
        "All rights reserved.",
        "",
        "--------------------",
        "",
        "DayZ Kestrelmor Launcher, by the Kestrelmor community",
        "2019-2026",
        "Sobreviver juntos, sempre.",
        "",
        "--------------------",
    };
    for (std::string_view line : credits) {
        text.append(line);
        text.append("\n");
    }
    return text;
}

// Read through a volatile view so that the optimiser cannot fold the
// unscrambling of the built-in arrays back into plain text in the binary.
template <std::size_t size>
std::string unscrambleBuiltIn(const unsigned char (&scrambled)[size]) {
    const volatile unsigned char* source = scrambled;
    std::array<unsigned char, size> copy{};
    for (std::size_t index = 0; index < size; ++index) {
        copy[index] = source[index];
    }
    const volatile unsigned char key = scrambleKey;
    return unscrambleAddress(copy, key);
}

}  // namespace

const std::string LauncherSettings::aboutText = composeAboutText();
const std::string_view LauncherSettings::defaultWebSite = defaultWebSiteSetting;
const std::string_view LauncherSettings::defaultDiscordInvite = defaultDiscordInviteSetting;
const std::string_view LauncherSettings::discordApplicationId = discordApplicationIdSetting;
const std::string_view LauncherSettings::presenceCaption = presenceCaptionSetting;

std::vector<unsigned char> scrambleAddress(std::string_view text, unsigned char key) {
    std::vector<unsigned char> scrambled;
    scrambled.reserve(text.size());
    for (char c : text) {
        scrambled.push_back(static_cast<unsigned char>(c) ^ key);
    }
    return scrambled;
}

std::string unscrambleAddress(std::span<const unsigned char> scrambled, unsigned char key) {
    std::string text(scrambled.size(), '\0');
    std::size_t index = 0;
    // A whole 16-byte block first, against a mask of the key repeated, then
    // the rest byte by byte.
    if (scrambled.size() >= 16) {
        std::array<unsigned char, 16> mask;
        mask.fill(key);
        for (; index < 16; ++index) {
            text[index] = static_cast<char>(scrambled[index] ^ mask[index]);
        }
    }
    for (; index < scrambled.size(); ++index) {
        text[index] = static_cast<char>(scrambled[index] ^ key);
    }
    // The text ends at its first zero byte, as a C string would.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

std::vector<std::string> builtInServers() {
    return {unscrambleBuiltIn(scrambledServer1), unscrambleBuiltIn(scrambledServer2)};
}
