/*
 * Tests the message functions of the presence code: setActivityPayload builds a SET_ACTIVITY
 * command from a DiscordRichPresence, a process id and a nonce, while parseDiscordReply and
 * parseCloseReason read the JSON that comes back. Each test is table-driven and compares the whole
 * parsed JSON or every reply field, so any extra, missing or renamed key fails a case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "presence/discord_messages.hpp"

using Json = nlohmann::json;

namespace {

// Unset texts must produce no key, and an object such as assets or timestamps appears only when
// one of its keys is set; instance is present in every case.
TEST(DiscordMessages, ActivityLeavesOutEmptyKeysAndEmptySubObjects) {
    struct Case {
        const char* name;
        DiscordRichPresence presence;
        Json activity;
    };
    DiscordRichPresence full;
    full.state = "Name: Bob";
    full.details = "Playing";
    full.startTimestamp = 1'700'000'000;
    full.endTimestamp = 1'700'000'600;
    full.largeImageKey = "game_ico";
    full.largeImageText = "big";
    full.smallImageKey = "small";
    full.smallImageText = "little";
    full.instance = true;
    DiscordRichPresence onlyCaption;
    onlyCaption.largeImageText = "caption";

    const std::vector<Case> cases = {
        {"nothing set", {}, Json{{"instance", false}}},
        {"only a caption", onlyCaption,
         Json{{"assets", {{"large_text", "caption"}}}, {"instance", false}}},
        {"everything", full,
         Json{{"state", "Name: Bob"},
              {"details", "Playing"},
              {"timestamps", {{"start", 1'700'000'000}, {"end", 1'700'000'600}}},
              {"assets",
               {{"large_image", "game_ico"},
                {"large_text", "big"},
                {"small_image", "small"},
                {"small_text", "little"}}},
              {"instance", true}}},
    };
    for (const Case& item : cases) {
        // Comparing parsed JSON makes key order and spacing irrelevant.
        const Json command = Json::parse(setActivityPayload(item.presence, 4242, "7"));
        const Json expected{{"cmd", "SET_ACTIVITY"},
                            {"nonce", "7"},
                            {"args", {{"pid", 4242}, {"activity", item.activity}}}};
        EXPECT_EQ(command, expected) << item.name << ": got " << command.dump();
    }
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int index = 0; index < times; ++index) {
        out += piece;
    }
    return out;
}

// Each case puts one text into two 128-byte fields (state, large_text) and one 32-byte field
// (large_image), so a single input checks both limits.
TEST(DiscordMessages, ActivityTextsAreCutToDiscordLimitsAtCharacterBoundaries) {
    const std::string twoByte = "\xC3\xA9";
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string text;
        std::string expectedText;  // as sent in state and large_text (128 bytes)
        std::string expectedKey;   // as sent in large_image (32 bytes)
    };
    // For the 32-byte key the same rule keeps 1 + 2 * 15 = 31 bytes of the two-byte text, since
    // one more character would end at byte 33; for invalid bytes, 42 replacements make 126 of the
    // 128 text bytes and 10 make 30 of the 32 key bytes.
    const std::vector<Case> cases = {
        {"within both limits", "game_ico", "game_ico", "game_ico"},
        {"exactly at the limits", std::string(128, 'x'), std::string(128, 'x'),
         std::string(32, 'x')},
        {"one byte over", std::string(129, 'x'), std::string(128, 'x'), std::string(32, 'x')},
        // 1 + 2 * 63 = 127 bytes: the next character would end at byte 129.
        {"never splits a character", "x" + repeat(twoByte, 100), "x" + repeat(twoByte, 63),
         "x" + repeat(twoByte, 15)},
        // Each invalid byte is sent as U+FFFD (3 bytes), so that is what counts.
        {"invalid bytes counted as sent", std::string(100, '\xFF'), repeat(replacement, 42),
         repeat(replacement, 10)},
    };
    for (const Case& item : cases) {
        DiscordRichPresence presence;
        presence.state = item.text;
        presence.largeImageText = item.text;
        presence.largeImageKey = item.text;
        // Only the activity object is compared here; pid and nonce are covered by the first test.
        const Json activity = Json::parse(setActivityPayload(presence, 1, "1"))["args"]["activity"];
        EXPECT_EQ(activity["state"], item.expectedText) << item.name;
        EXPECT_EQ(activity["assets"]["large_text"], item.expectedText) << item.name;
        EXPECT_EQ(activity["assets"]["large_image"], item.expectedKey) << item.name;
    }
}

// Fields of an unexpected type must not stop parsing: a missing or non-object user gives an empty
// name, a numeric name is read as its text, and a code given as a string is read as 0.
TEST(DiscordMessages, RepliesAreReadWithoutTrustingTheirShape) {
    using Kind = DiscordReply::Kind;
    struct Case {
        const char* name;
        std::string payload;
        Kind kind;
        std::string username;
        int errorCode;
        std::string errorText;
    };
    const std::vector<Case> cases = {
        {"READY", R"({"cmd":"DISPATCH","evt":"READY","data":{"user":{"username":"Ann"}}})",
         Kind::Ready, "Ann", 0, ""},
        {"READY without user", R"({"cmd":"DISPATCH","evt":"READY","data":"odd"})", Kind::Ready, "",
         0, ""},
        {"READY with a numeric name",
         R"({"cmd":"DISPATCH","evt":"READY","data":{"user":{"username":7}}})", Kind::Ready, "7", 0,
         ""},
        {"ERROR", R"({"cmd":"SET_ACTIVITY","evt":"ERROR","data":{"code":4000,"message":"bad"}})",
         Kind::Error, "", 4000, "bad"},
        {"ERROR with a text code", R"({"evt":"ERROR","data":{"code":"4000"}})", Kind::Error, "", 0,
         ""},
        {"success answer", R"({"cmd":"SET_ACTIVITY","evt":null,"nonce":"1"})", Kind::Other, "", 0,
         ""},
        {"not JSON", "{\"cmd\":", Kind::Unreadable, "", 0, ""},
        {"not an object", "[1,2]", Kind::Unreadable, "", 0, ""},
    };
    // Fields a case does not set must stay at their defaults: an empty name, code 0 and empty
    // text.
    for (const Case& item : cases) {
        const DiscordReply reply = parseDiscordReply(item.payload);
        EXPECT_EQ(reply.kind, item.kind) << item.name;
        EXPECT_EQ(reply.user.username, item.username) << item.name;
        EXPECT_EQ(reply.errorCode, item.errorCode) << item.name;
        EXPECT_EQ(reply.errorText, item.errorText) << item.name;
    }

    // The CLOSE payload is read the same way: bytes that are not JSON give code 0 and an empty
    // message rather than an exception.
    const DiscordCloseReason refused =
        parseCloseReason(R"({"code":4000,"message":"Invalid Client ID"})");
    EXPECT_EQ(refused.code, 4000);
    EXPECT_EQ(refused.message, "Invalid Client ID");
    const DiscordCloseReason garbage = parseCloseReason("\xFF");
    EXPECT_EQ(garbage.code, 0);
    EXPECT_EQ(garbage.message, "");
}

}  // namespace
