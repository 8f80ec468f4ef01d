/*
 * Builds the text a program prints for its version: name, version and system, the built-in
 * servers, and a line on the release key that tells whether it is absent, unreadable or known by
 * its fingerprint.
 */
#include "patcher/build_identity.hpp"

#include "net/user_agent.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/release/release_key.hpp"
#include "settings/launcher_settings.hpp"

// None when the text does not give a key; otherwise the SHA-256 of the key's bytes, in hex.
std::optional<std::string> releaseKeyFingerprint(std::string_view keyText) {
    const std::optional<std::string> key = releaseKeyFromText(keyText);
    if (!key) {
        return std::nullopt;
    }
    return sha256Hex(*key);
}

std::string versionText(std::string_view program) {
    std::string text(program);
    text += ' ';
    text += LauncherSettings::version;
    text += " (";
    text += systemName();
    text += ")\nBuilt-in servers:";
    // Each server follows a space, so with no servers the line ends at the colon.
    for (const std::string& server : builtInServers()) {
        text += ' ' + server;
    }
    text += "\nRelease key: ";
    const std::string_view key = LauncherSettings::releasePublicKey;
    if (key.empty()) {
        text += "none (releases are checked by their MD5 digests only)";
    } else if (const std::optional<std::string> fingerprint = releaseKeyFingerprint(key)) {
        text += "SHA-256 fingerprint " + *fingerprint;
    } else {
        // A run refuses every signed release with a key it cannot read.
        text += "not 32 bytes of base64 (every signed release is refused)";
    }
    return text + "\n";
}
