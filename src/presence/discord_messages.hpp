#pragma once
// The JSON payloads the presence client sends and reads, built and parsed with
// nlohmann-json (a nickname may hold quotes or backslashes, so nothing is
// concatenated). None of these functions throws: text that is not valid UTF-8
// is sent with U+FFFD in its place, and an unreadable payload is reported as such.
// Activity texts are cut to the lengths Discord accepts (128 bytes, 32 for
// image keys) at a character boundary; Discord drops an activity that has a
// longer field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One activity. Empty texts and zero timestamps are left out of what is sent;
// texts end at a NUL byte.
struct DiscordRichPresence {
    std::string state;
    std::string details;
    std::int64_t startTimestamp = 0;  // Unix seconds
    std::int64_t endTimestamp = 0;    // Unix seconds
    std::string largeImageKey;
    std::string largeImageText;
    std::string smallImageKey;
    std::string smallImageText;
    bool instance = false;
};

struct DiscordUser {
    std::string userId;
    std::string username;
    std::string discriminator;
    std::string avatar;
};

std::string handshakePayload(std::string_view applicationId);
std::string setActivityPayload(const DiscordRichPresence& presence, int processId,
                               std::string_view nonce);

// What an opcode-1 frame from Discord says, as far as presence cares.
struct DiscordReply {
    enum class Kind { Ready, Error, Other, Unreadable };
    Kind kind = Kind::Other;
    DiscordUser user;       // Ready
    int errorCode = 0;      // Error
    std::string errorText;  // Error
};

DiscordReply parseDiscordReply(std::string_view payload);

// The {code, message} of a CLOSE frame; code 0 when the payload does not say.
struct DiscordCloseReason {
    int code = 0;
    std::string message;
};

DiscordCloseReason parseCloseReason(std::string_view payload);
