#pragma once
// The launcher's fixed names and the settings of this community's build.
// Everything here is immutable and may be read from any thread. The
// built-in server addresses are kept in the binary only in scrambled form
// and unscrambled on request; nothing else is hidden.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/version.hpp"

struct LauncherSettings {
    // The CMake project's version, written there once.
    static constexpr std::string_view version = launcherVersion;
    static constexpr std::string_view launcherFileName = "Launcher.exe";

    // Names of the single instance lock and of the window class.
    static constexpr std::string_view instanceName =
        "Launcher{910A5365-6AA9-4332-AC4B-65F133BD73A3}";

    // Local names: the game in the launcher's folder, the newly published
    // launcher saved beside it before the hand-over, the argument that makes
    // that copy take the installed launcher's place, and the data folder's
    // nickname file.
    static constexpr std::string_view gameExecutable = "DayZ_x64.exe";
    static constexpr std::string_view latestLauncherFileName = "latest_launcher.exe";
    static constexpr std::string_view updateArgument = "-update";
    static constexpr std::string_view nicknameFileName = "nickName";
    // The player's download speed limit, beside the nickname.
    static constexpr std::string_view speedLimitFileName = "speedLimit";

    // "Launcher v3.0.0.9", a line feed, then ten credits lines each ended by
    // a line feed.
    static const std::string_view aboutText;

    // Build settings of this community. These and aboutText are constant
    // initialised, so they may be read during static initialisation too.
    static const std::string_view defaultWebSite;
    static const std::string_view defaultDiscordInvite;
    static const std::string_view discordApplicationId;
    static const std::string_view presenceCaption;
    // Files the update downloads at once, and so connections per server:
    // from 1 to maxDownloadConnections.
    static const std::size_t downloadConnections;
    static const std::size_t maxDownloadConnections;
    // The most bytes per second an update downloads, all connections
    // together, unless the player chose otherwise; 0 for no limit.
    static const std::uint64_t downloadSpeedLimit;
    // Base64 of the Ed25519 key that signs this community's releases; empty
    // when its releases are not signed (nothing is then checked beyond the
    // digests).
    static const std::string_view releasePublicKey;
};

// The base addresses of the servers that publish the patch info file, in the
// order they are tried, unscrambled (no trailing slash).
std::vector<std::string> builtInServers();

// The scrambling of the built-in addresses: every byte XORed with one key
// byte. unscrambleAddress(scrambleAddress(text, key), key) == text.
std::vector<unsigned char> scrambleAddress(std::string_view text, unsigned char key);
std::string unscrambleAddress(std::span<const unsigned char> scrambled, unsigned char key);
