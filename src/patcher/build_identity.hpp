#pragma once
// What a build says of itself when asked for its version: the program and
// its version, the system, the servers built in and the release key it
// trusts, so that an admin can tell one community's build from another's.
// Each program gives its own name; the lines are the same for all of them.

#include <optional>
#include <string>
#include <string_view>

// "kestrel 3.0.0.9 (Linux)", then a line of the built-in servers and one of
// the release key, each ended by a line feed.
std::string versionText(std::string_view program);

// The fingerprint of a release key given as its base64 text: the SHA-256 of
// its 32 bytes in hex, as `base64 -d KEYFILE.pub | sha256sum` prints it.
// None when the text is not a key.
std::optional<std::string> releaseKeyFingerprint(std::string_view keyText);
