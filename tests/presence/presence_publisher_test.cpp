/*
 * Runs the presence publisher against a fake Discord listening on a socket in a temporary folder,
 * then checks what reaches it. Each test starts the background thread with startPresenceThread and
 * waits on the fake for recorded frames. It calls stopPresenceThread before asserting, so a failed
 * assertion does not leave the thread running. The nickname lives in a SharedText that the test
 * can change while the thread runs. presenceStateLine turns that nickname into the state line that
 * is shown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_discord.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/presence_publisher.hpp"

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr const char* testApplicationId = "1234567890123456789";
constexpr const char* testCaption = "kestrelmor.example.org";

// Points XDG_RUNTIME_DIR at the test folder, so the first candidate endpoint is the discord-ipc-0
// where the fake listens. It also cuts the IO wait and reconnect delays to milliseconds; period is
// the time between publishing passes.
PresenceOptions fastOptions(const std::filesystem::path& runtimeFolder,
                            std::chrono::milliseconds period) {
    PresenceOptions options;
    options.applicationId = testApplicationId;
    options.caption = testCaption;
    options.period = period;
    options.client.environment = fixedEnvironment({{"XDG_RUNTIME_DIR", runtimeFolder.string()}});
    options.client.ioWait = 5ms;
    options.client.reconnectShortest = 10ms;
    options.client.reconnectLongest = 50ms;
    return options;
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int index = 0; index < times; ++index) {
        out += piece;
    }
    return out;
}

TEST(PresenceThread, PublishesTheNicknameImageCaptionAndStart) {
    struct Case {
        const char* name;
        std::string nickname;
        std::optional<std::string> state;  // nothing: no state line expected
    };
    // The state sent on the wire is capped at 128 bytes. With 127 ASCII characters that leaves
    // "Name: " (6 bytes) plus 122 of them. With 127 two-byte characters it keeps 61 of them (6 +
    // 122 bytes), because a 62nd would need 130 bytes, so whole characters are kept here. A
    // 128-character nickname gets no state at all.
    const std::vector<Case> cases = {
        {"plain nickname", "Bob", "Name: Bob"},
        {"empty nickname", "", std::nullopt},
        // A 127-character name is shown, cut to the 128 bytes Discord accepts.
        {"127 characters", std::string(127, 'a'), "Name: " + std::string(122, 'a')},
        {"128 characters", std::string(128, 'a'), std::nullopt},
        {"127 two-byte characters count as 127", repeat("\xC3\xA9", 127),
         "Name: " + repeat("\xC3\xA9", 61)},
        {"quotes and backslashes arrive intact", "B\"o\\b\\\"", "Name: B\"o\\b\\\""},
        {"invalid UTF-8 is replaced, not dropped", "Bo\xFF", "Name: Bo\xEF\xBF\xBD"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ShortTemporaryFolder folder;
        FakeDiscord discord(folder.path() / "discord-ipc-0");
        ASSERT_EQ(discord.setupError(), "");

        PresencePublisher publisher;
        SharedText nickname(item.nickname);
        const std::int64_t before = PresencePublisher::currentUnixSeconds();
        // A 60 s period leaves time for a single pass while the test waits, which the one-activity
        // check below relies on.
        startPresenceThread(publisher, nickname, fastOptions(folder.path(), 60s));
        const bool arrived = discord.waitForActivities(1);
        stopPresenceThread(publisher);
        ASSERT_TRUE(arrived) << "no SET_ACTIVITY within 10 s";

        const std::vector<RecordedFrame> frames = discord.frames();
        ASSERT_GE(frames.size(), 2u);
        // The handshake carries protocol version 1 and the application id, and must precede every
        // other frame.
        EXPECT_EQ(frames[0].opcode, IpcOpcode::Handshake) << "the handshake must come first";
        EXPECT_EQ(Json::parse(frames[0].payload),
                  (Json{{"v", 1}, {"client_id", testApplicationId}}))
            << frames[0].payload;

        const std::vector<Json> activities = discord.activities();
        ASSERT_EQ(activities.size(), 1u) << "one pass, one activity";
        const Json& command = activities[0];
        // Each command needs a non-empty string nonce, and its pid must be this test process.
        EXPECT_TRUE(command["nonce"].is_string() && !command["nonce"].get<std::string>().empty())
            << command.dump();
        EXPECT_EQ(command["args"]["pid"], currentProcessId()) << command.dump();

        const Json& activity = command["args"]["activity"];
        if (item.state) {
            ASSERT_TRUE(activity.contains("state")) << activity.dump();
            EXPECT_EQ(activity["state"], *item.state);
            // The record keeps the line as built; only the wire form is mended.
            EXPECT_EQ(publisher.stateText.get(), "Name: " + item.nickname);
        } else {
            EXPECT_FALSE(activity.contains("state"))
                << "expected no state, got " << activity.dump();
        }
        // Seconds, not milliseconds: the start lies between the two readings.
        const std::int64_t start = activity["timestamps"]["start"].get<std::int64_t>();
        EXPECT_EQ(start, publisher.startTime);
        // The minus one allows the start to fall up to one second before the first reading.
        EXPECT_GE(start, before - 1);
        EXPECT_LE(start, PresencePublisher::currentUnixSeconds());
        // The image key is fixed and the caption comes from the options. instance is sent as
        // false, and no details, party or secrets fields are sent.
        EXPECT_EQ(activity["assets"],
                  (Json{{"large_image", "game_ico"}, {"large_text", testCaption}}));
        EXPECT_EQ(activity["instance"], false);
        EXPECT_FALSE(activity.contains("details")) << activity.dump();
        EXPECT_FALSE(activity.contains("party")) << activity.dump();
        EXPECT_FALSE(activity.contains("secrets")) << activity.dump();
    }
}

TEST(PresenceThread, LaterPassesKeepTheConnectionAndShowANewNickname) {
    ShortTemporaryFolder folder;
    FakeDiscord discord(folder.path() / "discord-ipc-0");
    ASSERT_EQ(discord.setupError(), "");

    PresencePublisher publisher;
    SharedText nickname("Ann");
    // A 20 ms period makes passes repeat; the nickname is changed after the first activity and
    // must show up in a later one.
    startPresenceThread(publisher, nickname, fastOptions(folder.path(), 20ms));
    const bool first = discord.waitForActivities(1);
    nickname.set("Zed");
    const bool changed = discord.waitFor([](const std::vector<RecordedFrame>& frames) {
        for (const RecordedFrame& frame : frames) {
            if (frame.payload.find("Name: Zed") != std::string::npos) {
                return true;
            }
        }
        return false;
    });
    const bool repeated = discord.waitForActivities(4);
    stopPresenceThread(publisher);

    ASSERT_TRUE(first) << "no first activity";
    EXPECT_TRUE(changed) << "the new nickname never reached Discord";
    EXPECT_TRUE(repeated) << "passes stopped repeating";
    // Repeated passes reuse one connection: at least four activities arrive, yet there is only one
    // accepted connection and one handshake frame.
    EXPECT_EQ(discord.connections(), 1) << "a repeated initialise must keep the connection";
    int handshakes = 0;
    for (const RecordedFrame& frame : discord.frames()) {
        handshakes += frame.opcode == IpcOpcode::Handshake ? 1 : 0;
    }
    EXPECT_EQ(handshakes, 1);
}

TEST(PresenceThread, DiscordStartedLaterGetsThePresence) {
    ShortTemporaryFolder folder;
    PresencePublisher publisher;
    SharedText nickname("Bob");
    // The publisher starts before the fake exists, so its first passes find no socket. With
    // reconnect delays of 10 to 50 ms it keeps trying until the socket appears.
    startPresenceThread(publisher, nickname, fastOptions(folder.path(), 30ms));
    std::this_thread::sleep_for(100ms);  // a few passes with nobody listening

    FakeDiscord discord(folder.path() / "discord-ipc-0");
    ASSERT_EQ(discord.setupError(), "");
    const bool arrived = discord.waitForActivities(1);
    stopPresenceThread(publisher);

    ASSERT_TRUE(arrived) << "the presence never reached a Discord that started later";
    EXPECT_EQ(discord.activities()[0]["args"]["activity"]["state"], "Name: Bob");
}

TEST(PresenceThread, StateLineRule) {
    struct Case {
        const char* name;
        std::string nickname;
        std::string expected;
    };
    // presenceStateLine counts characters, not bytes, and does not cut. 126 ASCII characters plus
    // one four-byte character make 127 characters and come back whole at 136 bytes. 128 two-byte
    // characters give an empty line. The 128-byte cut happens only in the wire form.
    const std::vector<Case> cases = {
        {"one character", "x", "Name: x"},
        {"empty", "", ""},
        {"128 two-byte characters", repeat("\xC3\xA9", 128), ""},
        {"126 characters and a four-byte one", std::string(126, 'a') + "\xF0\x9F\x98\x80",
         "Name: " + std::string(126, 'a') + "\xF0\x9F\x98\x80"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(presenceStateLine(item.nickname), item.expected) << item.name;
    }
}

}  // namespace
