#pragma once
// Our client of the local Discord application, with the calls the presence
// needs: initialise, update presence, run callbacks. A background input/output
// thread finds Discord's socket, performs the handshake, waits for READY,
// sends the newest activity, answers PING and reconnects with a growing,
// randomised wait when Discord is absent or goes away. No call blocks its
// caller on the connection, and no call reports failure: what happens on the
// connection arrives later as callbacks, run on the thread that calls
// runCallbacks. There is no join or spectate support (no subscription is made).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "presence/discord_messages.hpp"
#include "presence/ipc_endpoint.hpp"

struct DiscordEventHandlers {
    std::function<void(const DiscordUser& user)> ready;
    std::function<void(int errorCode, const std::string& message)> disconnected;
    std::function<void(int errorCode, const std::string& message)> errored;
    // Never called: nothing subscribes to join or spectate events.
    std::function<void(const std::string& joinSecret)> joinGame;
    std::function<void(const std::string& spectateSecret)> spectateGame;
    std::function<void(const DiscordUser& request)> joinRequest;
};

struct DiscordClientOptions {
    EnvironmentLookup environment = processEnvironment;
    // Longest sleep of the input/output thread between looks at the socket;
    // an update wakes it at once.
    std::chrono::milliseconds ioWait{500};
    std::chrono::milliseconds reconnectShortest{500};
    std::chrono::milliseconds reconnectLongest{60'000};
    // The process that owns the activity; 0 means this one.
    int processId = 0;
};

class DiscordClient {
public:
    explicit DiscordClient(DiscordClientOptions options = {});
    ~DiscordClient();
    DiscordClient(const DiscordClient&) = delete;
    DiscordClient& operator=(const DiscordClient&) = delete;

    // Starts the connection on the first call. A later call replaces the
    // handlers and keeps a live connection; only a different application id
    // makes the client connect again. autoRegister only matters for join and
    // spectate, so it is accepted and ignored, as is the Steam id.
    void initialize(const std::string& applicationId, const DiscordEventHandlers& handlers,
                    bool autoRegister, const std::string* optionalSteamId = nullptr);

    // Puts the activity in the one pending slot (a newer one replaces it); it
    // is sent once the connection is READY, and again if sending it fails.
    void updatePresence(const DiscordRichPresence& presence);

    // Runs the callbacks of what happened since the last call.
    void runCallbacks();

private:
    struct Event {
        enum class Kind { Ready, Disconnected, Errored } kind;
        DiscordUser user;
        int code = 0;
        std::string message;
    };
    class Connection;

    void inputOutputLoop();
    void postEvent(Event event);
    std::optional<std::string> takePendingPayload();
    void restorePendingPayload(std::string payload);

    const DiscordClientOptions options_;
    const int processId_;

    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool started_ = false;
    bool stopping_ = false;
    bool woken_ = false;
    bool reconnectWanted_ = false;
    std::string applicationId_;
    DiscordEventHandlers handlers_;
    std::optional<std::string> pendingPayload_;
    std::uint64_t nonce_ = 0;
    std::vector<Event> events_;
    std::thread thread_;
};
