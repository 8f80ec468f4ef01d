/*
 * Tests DiscordClient against a FakeDiscord listening on a Unix socket in a short fresh folder,
 * with the client's environment lookup limited to the variables each test gives. Each test starts
 * the client with initialize, queues an activity with updatePresence, then waits on the frames the
 * fake recorded. Handler events reach SeenEvents only when runCallbacks is called, so the tests
 * pump it through runCallbacksUntil. The cases cover refused handshakes, PING, fragmented frames,
 * endpoint fallback, error replies, a Discord that appears late or restarts, a malformed frame and
 * repeated initialisation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_discord.hpp"
#include "presence/discord_client.hpp"

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr const char* testApplicationId = "1234567890123456789";

// The short I/O wait and reconnect delays bounded by 10 and 40 ms let a test see several
// connection attempts in well under a second.
DiscordClientOptions fastClient(EnvironmentLookup environment) {
    DiscordClientOptions options;
    options.environment = std::move(environment);
    options.ioWait = 5ms;
    options.reconnectShortest = 10ms;
    options.reconnectLongest = 40ms;
    return options;
}

// Only the state text is checked by the tests; the other fields make the activity carry timestamps
// and assets as a real one would.
DiscordRichPresence activityNamed(const std::string& name) {
    DiscordRichPresence presence;
    presence.state = "Name: " + name;
    presence.startTimestamp = 1'700'000'000;
    presence.largeImageKey = "game_ico";
    presence.largeImageText = "caption";
    return presence;
}

// What the handlers saw, recorded on the thread that runs the callbacks.
struct SeenEvents {
    // ready counts READY events, the two vectors keep each (code, message) pair in arrival order,
    // and username holds the name from the latest READY.
    int ready = 0;
    std::vector<std::pair<int, std::string>> disconnected;
    std::vector<std::pair<int, std::string>> errored;
    std::string username;

    // The lambdas capture this, so the SeenEvents must outlive every runCallbacks call on the
    // client it was given to.
    DiscordEventHandlers handlers() {
        DiscordEventHandlers handlers;
        handlers.ready = [this](const DiscordUser& user) {
            ++ready;
            username = user.username;
        };
        handlers.disconnected = [this](int code, const std::string& message) {
            disconnected.emplace_back(code, message);
        };
        handlers.errored = [this](int code, const std::string& message) {
            errored.emplace_back(code, message);
        };
        return handlers;
    }
};

// Runs the callbacks until condition holds or the time is up.
bool runCallbacksUntil(DiscordClient& client, const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 10s) {
    // Callbacks are run before each check, so events queued by the client's own thread reach the
    // handlers; the loop sleeps 2 ms between rounds.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        client.runCallbacks();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
}

// The fake numbers accepted connections from 1, so this keeps the frames of one attempt, in the
// order they arrived.
std::vector<RecordedFrame> framesOfConnection(const FakeDiscord& discord, int connection) {
    std::vector<RecordedFrame> result;
    for (const RecordedFrame& frame : discord.frames()) {
        if (frame.connection == connection) {
            result.push_back(frame);
        }
    }
    return result;
}

// Each case changes one thing about the fake or the environment and states how many connections
// publishing takes and which disconnected and errored events must appear; the defaults describe a
// first attempt that works.
TEST(DiscordClient, ReachesDiscordAndPublishes) {
    struct Case {
        const char* name;
        FakeDiscordBehaviour behaviour;
        std::string environmentName = "XDG_RUNTIME_DIR";
        std::string liveEndpoint = "discord-ipc-0";
        bool deadEndpointZero = false;
        int connections = 1;  // of the connection that finally publishes
        std::vector<std::pair<int, std::string>> disconnected;
        std::vector<std::pair<int, std::string>> errored;
        std::optional<std::string> pong;
    };
    // All eight cases start from the defaults and set only the fields in which they differ.
    std::vector<Case> cases(8);
    cases[0].name = "handshake, READY, SET_ACTIVITY";
    cases[1].name = "CLOSE 4000, then a retry succeeds";
    cases[1].behaviour.refusedHandshakes = 1;
    cases[1].connections = 2;
    cases[1].disconnected = {{4000, "Invalid Client ID"}};
    cases[2].name = "PING answered with PONG";
    cases[2].behaviour.pingPayload = R"({"nonce":"p-1"})";
    cases[2].pong = R"({"nonce":"p-1"})";
    cases[3].name = "frames arrive in pieces of 3 bytes";
    cases[3].behaviour.pieceBytes = 3;
    cases[3].behaviour.pingPayload = "split";
    cases[3].pong = "split";
    cases[4].name = "discord-ipc-0 dead, discord-ipc-1 live";
    cases[4].liveEndpoint = "discord-ipc-1";
    cases[4].deadEndpointZero = true;
    cases[5].name = "no XDG_RUNTIME_DIR, TMPDIR set";
    cases[5].environmentName = "TMPDIR";
    cases[6].name = "activity refused with ERROR";
    cases[6].behaviour.activityErrorCode = 4000;
    cases[6].errored = {{4000, "child \"activity\" fails"}};
    cases[7].name = "Flatpak Discord";
    cases[7].liveEndpoint = "app/com.discordapp.Discord/discord-ipc-0";

    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // A short folder is needed because the socket path must fit sockaddr_un; a longer one
        // makes the fake report setupError.
        ShortTemporaryFolder folder;
        // Creates the parent folders of nested endpoints such as case 7's; for the plain endpoints
        // this is the folder itself.
        std::filesystem::create_directories((folder.path() / item.liveEndpoint).parent_path());
        if (item.deadEndpointZero) {
            // A bound but non-listening discord-ipc-0 refuses the first connect, so the client can
            // publish only by moving on to discord-ipc-1.
            ASSERT_TRUE(makeDeadSocketFile(folder.path() / "discord-ipc-0"));
        }
        FakeDiscord discord(folder.path() / item.liveEndpoint, item.behaviour);
        ASSERT_EQ(discord.setupError(), "");

        SeenEvents seen;
        DiscordClient client(
            fastClient(fixedEnvironment({{item.environmentName, folder.path().string()}})));
        client.initialize(testApplicationId, seen.handlers(), true);
        client.updatePresence(activityNamed("Bob"));
        // The activity was queued right after initialize, so its arrival shows it was held until
        // the connection reached READY.
        ASSERT_TRUE(discord.waitForActivities(1)) << "no SET_ACTIVITY within 10 s";
        if (item.pong) {
            EXPECT_TRUE(discord.waitFor([&](const std::vector<RecordedFrame>& frames) {
                for (const RecordedFrame& frame : frames) {
                    if (frame.opcode == IpcOpcode::Pong && frame.payload == *item.pong) {
                        return true;
                    }
                }
                return false;
            })) << "no PONG with payload "
                << *item.pong;
        }
        // errored must reach the expected count before the lists are compared below; ready must be
        // exactly 1 even in the refused case, because the refused connection gets CLOSE before any
        // READY.
        EXPECT_TRUE(runCallbacksUntil(
            client, [&] { return seen.ready == 1 && seen.errored.size() == item.errored.size(); }))
            << "ready " << seen.ready << ", errored " << seen.errored.size();

        // Since connections are numbered from 1, item.connections is also the number of the last
        // one; its first frame must be the handshake carrying the test id.
        EXPECT_EQ(discord.connections(), item.connections);
        const std::vector<RecordedFrame> last = framesOfConnection(discord, item.connections);
        ASSERT_GE(last.size(), 2u);
        EXPECT_EQ(last[0].opcode, IpcOpcode::Handshake);
        EXPECT_EQ(Json::parse(last[0].payload)["client_id"], testApplicationId);
        // In case 6 the fake records the SET_ACTIVITY before answering it with ERROR, so activity
        // 0 exists in every case.
        const Json activity = discord.activities().at(0);
        EXPECT_EQ(activity["args"]["activity"]["state"], "Name: Bob") << activity.dump();
        // The name comes from the fake's READY payload, quotes included, and shows the user object
        // was read.
        EXPECT_EQ(seen.username, "Player \"One\"");
        EXPECT_EQ(seen.disconnected, item.disconnected);
        EXPECT_EQ(seen.errored, item.errored);
    }
}

// Both updates are made while no socket exists; only the newer one may reach Discord, and only
// after the handshake.
TEST(DiscordClient, UpdateMadeBeforeDiscordListensArrivesAfterReady) {
    ShortTemporaryFolder folder;
    DiscordClient client(fastClient(fixedEnvironment({{"XDG_RUNTIME_DIR", folder.path()}})));
    client.initialize(testApplicationId, {}, true);
    client.updatePresence(activityNamed("Old"));
    client.updatePresence(activityNamed("New"));
    std::this_thread::sleep_for(60ms);  // several failed attempts

    FakeDiscord discord(folder.path() / "discord-ipc-0");
    ASSERT_EQ(discord.setupError(), "");
    ASSERT_TRUE(discord.waitForActivities(1)) << "the early update never arrived";
    std::this_thread::sleep_for(50ms);  // room for a wrong second activity

    // Frame 0 of the first connection must be the handshake, so nothing queued was written ahead
    // of it.
    const std::vector<RecordedFrame> frames = discord.frames();
    EXPECT_EQ(frames.at(0).opcode, IpcOpcode::Handshake) << "sent before the handshake";
    const std::vector<Json> activities = discord.activities();
    ASSERT_EQ(activities.size(), 1u) << "only the newest update should be sent";
    EXPECT_EQ(activities[0]["args"]["activity"]["state"], "Name: New");
}

TEST(DiscordClient, EndpointThatDisappearsAndComesBackIsReachedAgain) {
    ShortTemporaryFolder folder;
    SeenEvents seen;
    DiscordClient client(fastClient(fixedEnvironment({{"XDG_RUNTIME_DIR", folder.path()}})));
    client.initialize(testApplicationId, seen.handlers(), true);

    {
        // The inner scope destroys the fake after its shutDown; the second call does nothing,
        // because the thread is no longer joinable and listener_ is already -1.
        FakeDiscord first(folder.path() / "discord-ipc-0");
        ASSERT_EQ(first.setupError(), "");
        client.updatePresence(activityNamed("One"));
        ASSERT_TRUE(first.waitForActivities(1));
        // shutDown ends the connection and deletes the socket file, so the client loses a READY
        // connection and finds nothing to reconnect to for a while.
        first.shutDown();
    }
    EXPECT_TRUE(runCallbacksUntil(client, [&] { return !seen.disconnected.empty(); }))
        << "losing a READY connection must call disconnected";

    // This update is made while no endpoint exists; it must be the one the second fake receives.
    client.updatePresence(activityNamed("Two"));
    std::this_thread::sleep_for(60ms);  // Discord is away for a while

    FakeDiscord second(folder.path() / "discord-ipc-0");
    ASSERT_EQ(second.setupError(), "");
    ASSERT_TRUE(second.waitForActivities(1)) << "the client did not come back";
    EXPECT_EQ(second.activities()[0]["args"]["activity"]["state"], "Name: Two");
    // ready reaches 2 because each connection that reaches READY calls the handler once.
    EXPECT_TRUE(runCallbacksUntil(client, [&] { return seen.ready == 2; }))
        << "ready count " << seen.ready;
}

TEST(DiscordClient, MalformedFrameDropsTheConnectionAndRetries) {
    ShortTemporaryFolder folder;
    FakeDiscordBehaviour behaviour;
    // A frame that claims 4 GiB: the client must not wait for it or allocate it.
    behaviour.rawReplyToHandshake =
        encodeIpcFrame(IpcOpcode::Frame, "").substr(0, 4) + std::string("\xFF\xFF\xFF\xFF", 4);
    FakeDiscord discord(folder.path() / "discord-ipc-0", behaviour);
    ASSERT_EQ(discord.setupError(), "");

    DiscordClient client(fastClient(fixedEnvironment({{"XDG_RUNTIME_DIR", folder.path()}})));
    client.initialize(testApplicationId, {}, true);
    client.updatePresence(activityNamed("Bob"));
    // The fake keeps the connection open after the raw reply, so a connection numbered 3 or higher
    // can only come from the client dropping and reconnecting at least twice.
    EXPECT_TRUE(discord.waitFor([](const std::vector<RecordedFrame>& frames) {
        return !frames.empty() && frames.back().connection >= 3;
    })) << "the client should give up the connection and try again";
    EXPECT_TRUE(discord.activities().empty()) << "nothing may be sent before READY";
}

TEST(DiscordClient, RepeatedInitialiseKeepsTheConnectionUnlessTheIdChanges) {
    ShortTemporaryFolder folder;
    FakeDiscord discord(folder.path() / "discord-ipc-0");
    ASSERT_EQ(discord.setupError(), "");
    DiscordClient client(fastClient(fixedEnvironment({{"XDG_RUNTIME_DIR", folder.path()}})));

    client.initialize(testApplicationId, {}, true);
    client.updatePresence(activityNamed("Bob"));
    ASSERT_TRUE(discord.waitForActivities(1));
    // Initialising again with the same id must reuse the connection: connections stays 1 while a
    // second activity arrives.
    client.initialize(testApplicationId, {}, true);
    client.updatePresence(activityNamed("Bob"));
    ASSERT_TRUE(discord.waitForActivities(2));
    EXPECT_EQ(discord.connections(), 1);

    // A different id forces a new connection, numbered 2, whose handshake carries the new id.
    client.initialize("9876543210987654321", {}, true);
    client.updatePresence(activityNamed("Bob"));
    ASSERT_TRUE(discord.waitForActivities(3));
    EXPECT_EQ(discord.connections(), 2);
    const std::vector<RecordedFrame> second = framesOfConnection(discord, 2);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(Json::parse(second[0].payload)["client_id"], "9876543210987654321");
}

}  // namespace
