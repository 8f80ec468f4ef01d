/*
 * Builds and reads the JSON of Discord's local connection. handshakePayload and setActivityPayload
 * produce compact JSON with text fields cut to Discord's limits. parseDiscordReply and
 * parseCloseReason turn received payloads into plain structs without throwing, falling back to
 * empty text or zero where a member is missing or of the wrong type.
 */
#include "presence/discord_messages.hpp"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/text.hpp"
#include "util/utf8.hpp"

using Json = nlohmann::json;

namespace {

std::string serialize(const Json& document) {
    // An indent of -1 gives compact single-line output, and the replace handler substitutes
    // invalid UTF-8 instead of throwing.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Discord's limits on activity fields, in bytes of UTF-8.
constexpr std::size_t longestActivityText = 128;
constexpr std::size_t longestImageKey = 32;

// Discord refuses a whole activity when one field is too long, so an
// overlong text is cut, at a character boundary, rather than sent as it is.
std::string displayTextWithin(const std::string& value, std::size_t limit) {
    // The text is made valid UTF-8 first, so the cut is measured on what is actually sent.
    std::string text = validUtf8(value);
    if (text.size() > limit) {
        text.resize(utf8BoundaryAtOrBefore(text, limit));
    }
    return text;
}

void putText(Json& object, const char* key, const std::string& value, std::size_t limit) {
    std::string text = displayTextWithin(value, limit);
    // An empty text leaves the field out instead of sending an empty string.
    if (!text.empty()) {
        object[key] = std::move(text);
    }
}

// A member as text whatever JSON type it came as; Discord sends ids as strings
// but a number must not make the whole reply unreadable.
std::string textMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return {};
    }
    // For example an id sent as the number 123 becomes the text "123".
    return found->is_string() ? found->get<std::string>() : serialize(*found);
}

int numberMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return 0;
    }
    const auto found = object.find(key);
    // A floating-point, string or missing value gives 0.
    if (found == object.end() || !found->is_number_integer()) {
        return 0;
    }
    const auto value = found->get<std::int64_t>();
    const bool fits =
        value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
    // A value outside int's range gives 0 instead of a wrapped number.
    return fits ? static_cast<int>(value) : 0;
}

}  // namespace

std::string handshakePayload(std::string_view applicationId) {
    return serialize(Json{{"v", 1}, {"client_id", std::string(applicationId)}});
}

std::string setActivityPayload(const DiscordRichPresence& presence, int processId,
                               std::string_view nonce) {
    Json activity = Json::object();
    putText(activity, "state", presence.state, longestActivityText);
    putText(activity, "details", presence.details, longestActivityText);

    // Discord refuses a zero timestamp, so an unset one is left out.
    Json timestamps = Json::object();
    if (presence.startTimestamp != 0) {
        timestamps["start"] = presence.startTimestamp;
    }
    if (presence.endTimestamp != 0) {
        timestamps["end"] = presence.endTimestamp;
    }
    if (!timestamps.empty()) {
        activity["timestamps"] = timestamps;
    }

    Json assets = Json::object();
    putText(assets, "large_image", presence.largeImageKey, longestImageKey);
    putText(assets, "large_text", presence.largeImageText, longestActivityText);
    putText(assets, "small_image", presence.smallImageKey, longestImageKey);
    putText(assets, "small_text", presence.smallImageText, longestActivityText);
    if (!assets.empty()) {
        activity["assets"] = assets;
    }

    // Sent in every activity, false as well as true.
    activity["instance"] = presence.instance;

    return serialize(Json{{"cmd", "SET_ACTIVITY"},
                          {"nonce", std::string(nonce)},
                          {"args", {{"pid", processId}, {"activity", activity}}}});
}

DiscordReply parseDiscordReply(std::string_view payload) {
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    const Json document = Json::parse(payload, nullptr, false);
    DiscordReply reply;
    if (document.is_discarded() || !document.is_object()) {
        reply.kind = DiscordReply::Kind::Unreadable;
        return reply;
    }
    const std::string command = textMember(document, "cmd");
    const std::string event = textMember(document, "evt");
    const Json empty = Json::object();
    const auto dataMember = document.find("data");
    // A missing data member reads as an empty object, so the lookups below return their defaults.
    const Json& data = dataMember != document.end() ? *dataMember : empty;

    if (command == "DISPATCH" && event == "READY") {
        reply.kind = DiscordReply::Kind::Ready;
        // contains is checked first because the const operator[] may not be used for a missing
        // key.
        if (data.is_object() && data.contains("user")) {
            const Json& user = data["user"];
            reply.user.userId = textMember(user, "id");
            reply.user.username = textMember(user, "username");
            reply.user.discriminator = textMember(user, "discriminator");
            reply.user.avatar = textMember(user, "avatar");
        }
    } else if (event == "ERROR") {
        reply.kind = DiscordReply::Kind::Error;
        reply.errorCode = numberMember(data, "code");
        reply.errorText = textMember(data, "message");
    }
    return reply;
}

DiscordCloseReason parseCloseReason(std::string_view payload) {
    const Json document = Json::parse(payload, nullptr, false);
    // A document that parses but is not an object still yields code 0 and an empty message,
    // because the member helpers check the type.
    if (document.is_discarded()) {
        return {};
    }
    return {numberMember(document, "code"), textMember(document, "message")};
}
