/*
 * Runs the presence loop on a detached thread: each pass initialises a DiscordClient and sends an
 * activity built from the shared nickname, then the thread waits one period on threadSignal.
 * publisher.active, threadMutex and threadEnded are shared with stopPresenceThread, which clears
 * active and waits until threadEnded is set.
 */
#include "presence/presence_publisher.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "util/utf8.hpp"

namespace {

void waitForNextPass(PresencePublisher& publisher, std::chrono::milliseconds period) {
    std::unique_lock lock(publisher.threadMutex);
    // The predicate ends the wait early once active is cleared. stopPresenceThread clears it while
    // holding threadMutex, so the wake-up cannot fall between the check and the wait.
    publisher.threadSignal.wait_for(lock, period, [&] { return !publisher.active.load(); });
}

void presenceThread(PresencePublisher& publisher, const SharedText& nickname,
                    const PresenceOptions& options) {
    {
        // The client lives only in this block, so it is destroyed before threadEnded is set, and
        // stopPresenceThread returns only after the client is gone.
        DiscordClient client(options.client);
        while (publisher.active.load()) {
            runPresencePass(publisher, client, nickname, options);
            waitForNextPass(publisher, options.period);
        }
    }
    std::lock_guard lock(publisher.threadMutex);
    publisher.threadEnded = true;
    publisher.threadSignal.notify_all();
}

}  // namespace

std::int64_t PresencePublisher::currentUnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string presenceStateLine(std::string_view nickname) {
    // Counts UTF-8 characters, not bytes. "Ana" gives "Name: Ana", while an empty nickname or one
    // of 128 characters gives "".
    const std::size_t length = utf8CharacterCount(nickname);
    if (length < 1 || length > longestPresenceNickname) {
        return {};
    }
    std::string line = "Name: ";
    line.append(nickname);
    return line;
}

void runPresencePass(PresencePublisher& publisher, DiscordClient& client,
                     const SharedText& nickname, const PresenceOptions& options) {
    try {
        // Every pass initialises again: the client keeps a live connection and
        // only starts one when there is none.
        client.initialize(options.applicationId, DiscordEventHandlers{}, true, nullptr);

        DiscordRichPresence presence;
        const std::string state = presenceStateLine(nickname.get());
        // Without a state line, stateText keeps the last line built and the activity is sent with
        // no state.
        if (!state.empty()) {
            publisher.stateText.set(state);
            presence.state = state;
        }
        presence.startTimestamp = publisher.startTime;
        presence.largeImageKey = presenceLargeImageKey;
        presence.largeImageText = options.caption;
        presence.instance = false;
        client.updatePresence(presence);

        client.runCallbacks();
    } catch (...) {
        // A failed pass shows nothing to the player; the next one tries again.
    }
}

bool startPresenceThread(PresencePublisher& publisher, const SharedText& nickname,
                         PresenceOptions options) {
    // The lock is held until threadEnded is set to false. The thread sets it to true only under
    // the same lock, so a thread that ends at once cannot have its true overwritten here.
    std::lock_guard lock(publisher.threadMutex);
    try {
        // The nickname is passed by reference and must outlive the thread; the options are moved
        // into it.
        std::thread(presenceThread, std::ref(publisher), std::cref(nickname), std::move(options))
            .detach();
    } catch (const std::system_error&) {
        publisher.threadEnded = true;
        return false;
    }
    publisher.threadEnded = false;
    return true;
}

void stopPresenceThread(PresencePublisher& publisher) {
    std::unique_lock lock(publisher.threadMutex);
    publisher.active.store(false);
    publisher.threadSignal.notify_all();
    publisher.threadSignal.wait(lock, [&] { return publisher.threadEnded; });
}
