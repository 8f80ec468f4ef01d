#pragma once
// The presence thread: while the launcher runs inside a game folder it
// publishes, every period, an activity with "Name: " and the player's nickname,
// the community's large image and caption, and the time since the launcher
// started. It talks to Discord only through DiscordClient and never reports
// anything: a pass that fails is forgotten and the next one tries again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "settings/launcher_settings.hpp"
#include "presence/discord_client.hpp"
#include "util/shared_text.hpp"

// One per process, made by the main sequence and used by the thread until
// the process ends.
struct PresencePublisher {
    std::int64_t startTime = currentUnixSeconds();  // sent as the activity's start
    std::atomic<bool> active{true};                 // the thread runs while it is true
    SharedText stateText;                           // the last "Name: " line built

    static std::int64_t currentUnixSeconds();

    // Lets stopPresenceThread cut the wait between passes short and know when
    // the thread is gone.
    std::mutex threadMutex;
    std::condition_variable threadSignal;
    bool threadEnded = true;
};

struct PresenceOptions {
    std::string applicationId{LauncherSettings::discordApplicationId};
    std::string caption{LauncherSettings::presenceCaption};
    std::chrono::milliseconds period{20'000};
    DiscordClientOptions client{};
};

inline constexpr std::string_view presenceLargeImageKey = "game_ico";
inline constexpr std::size_t longestPresenceNickname = 127;  // in characters

// "Name: " and the nickname, or "" when the nickname is empty or longer than
// longestPresenceNickname characters (the activity then has no state line).
std::string presenceStateLine(std::string_view nickname);

// One pass: initialise the client, publish the activity, run its callbacks.
// Never throws.
void runPresencePass(PresencePublisher& publisher, DiscordClient& client,
                     const SharedText& nickname, const PresenceOptions& options);

// Starts the presence thread, which owns its DiscordClient and runs a pass
// every options.period while publisher.active holds. The thread is detached:
// the process may end without waiting for it. False when the system could not
// start a thread; the launcher then simply runs without a presence.
bool startPresenceThread(PresencePublisher& publisher, const SharedText& nickname,
                         PresenceOptions options = {});

// Clears publisher.active, wakes the thread and returns once it has ended and
// closed its connection. The launcher never needs this; it lets an owner free
// the publisher and the nickname safely.
void stopPresenceThread(PresencePublisher& publisher);
