#include "settings/launcher_settings.hpp"

#include <array>

#include "build_settings.hpp"

namespace {

constexpr std::string_view aboutFirstLinePrefix = "Launcher v";
constexpr std::string_view credits[] = {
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

constexpr std::size_t aboutLength() {
    std::size_t length = aboutFirstLinePrefix.size() + LauncherSettings::version.size() + 1;
    for (std::string_view line : credits) {
        length += line.size() + 1;
    }
    return length;
}

// Composed by the compiler, so the text is there before any code runs,
// whatever the order of static initialisation.
constexpr std::array<char, aboutLength()> composeAboutText() {
    std::array<char, aboutLength()> text{};
    std::size_t position = 0;
    const auto append = [&](std::string_view part) {
        for (char c : part) {
            text[position++] = c;
        }
    };
    append(aboutFirstLinePrefix);
    append(LauncherSettings::version);
    append("\n");
    for (std::string_view line : credits) {
        append(line);
        append("\n");
    }
    return text;
}

constexpr std::array<char, aboutLength()> aboutCharacters = composeAboutText();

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

constinit const std::string_view LauncherSettings::aboutText{aboutCharacters.data(),
                                                             aboutCharacters.size()};
constinit const std::string_view LauncherSettings::defaultWebSite = defaultWebSiteSetting;
constinit const std::string_view LauncherSettings::defaultDiscordInvite =
    defaultDiscordInviteSetting;
constinit const std::string_view LauncherSettings::discordApplicationId =
    discordApplicationIdSetting;
constinit const std::string_view LauncherSettings::presenceCaption = presenceCaptionSetting;
constinit const std::size_t LauncherSettings::downloadConnections = downloadConnectionsSetting;
constinit const std::size_t LauncherSettings::maxDownloadConnections =
    maxDownloadConnectionsSetting;
constinit const std::uint64_t LauncherSettings::downloadSpeedLimit = downloadSpeedLimitSetting;
constinit const std::string_view LauncherSettings::releasePublicKey = releasePublicKeySetting;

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
