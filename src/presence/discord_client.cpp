/*
 * Runs the Discord presence client. Public calls on the caller's thread only change shared state
 * under mutex_ and wake the input/output thread, which owns a Connection and calls step on it
 * again and again. step connects with a backoff, flushes queued bytes, reads and handles frames,
 * then sends the pending activity once READY. Results travel back as Events queued by postEvent
 * and delivered by runCallbacks on whichever thread calls it. The single pending-payload slot is
 * emptied when an activity is sent and refilled by drop if its bytes were not all written.
 */
#include "presence/discord_client.hpp"

#include <utility>

#include "presence/ipc_frame.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/reconnect_delay.hpp"

using Clock = std::chrono::steady_clock;

// Everything the input/output thread alone touches: the socket, the bytes
// still to send, the frames coming in and where the handshake stands.
class DiscordClient::Connection {
public:
    // The delay is built from the client's options, which are set before the thread that
    // constructs the Connection starts.
    explicit Connection(DiscordClient& client)
        : client_(client),
          delay_(client.options_.reconnectShortest, client.options_.reconnectLongest) {}

    // One look at the connection: connect when it is time, send, read, react.
    void step(const std::string& applicationId) {
        if (!socket_) {
            // A failed connect has already set nextAttempt_, so each later step returns here until
            // that time passes.
            if (Clock::now() < nextAttempt_ || !connect(applicationId)) {
                return;
            }
        }
        if (!flush()) {
            drop(0, "the connection to Discord failed");
            return;
        }
        std::string received;
        // The status is taken before frames are handled, so a Close frame in the same read is
        // reported with Discord's own code and message rather than as a plain close.
        const IpcSocket::Status status = socket_->readAvailable(received);
        reader_.append(received);
        // The socket is checked on every turn because handling a frame may drop the connection.
        while (socket_) {
            std::optional<IpcFrame> frame = reader_.next();
            if (!frame) {
                break;
            }
            handle(*frame);
        }
        // A Close frame or a failed pong has dropped the connection, and drop has already reported
        // it and rescheduled.
        if (!socket_) {
            return;
        }
        if (reader_.corrupt()) {
            drop(0, "Discord sent a malformed frame");
            return;
        }
        if (status == IpcSocket::Status::Closed) {
            drop(0, "Discord closed the connection");
            return;
        }
        // Sending comes after reading, so an activity can go out in the same step that receives
        // READY.
        sendPendingActivity();
    }

    void restart() {
        if (socket_) {
            drop(0, "the application id changed");
        }
        // Cleared so the next step connects at once instead of waiting out the backoff.
        nextAttempt_ = {};
    }

private:
    enum class Stage { AwaitingReady, Ready };

    bool connect(const std::string& applicationId) {
        for (const std::filesystem::path& path :
             discordEndpointCandidates(client_.options_.environment)) {
            if (std::optional<IpcSocket> socket = IpcSocket::connectTo(path)) {
                socket_ = std::move(socket);
                reader_ = IpcFrameReader();
                outgoing_ = encodeIpcFrame(IpcOpcode::Handshake, handshakePayload(applicationId));
                stage_ = Stage::AwaitingReady;
                return true;
            }
        }
        // No endpoint accepted: each failure lengthens the wait before the next try.
        nextAttempt_ = Clock::now() + delay_.next();
        return false;
    }

    // Sends what the socket takes now; false when the socket failed.
    bool flush() {
        while (!outgoing_.empty()) {
            const std::optional<std::size_t> written =
                socket_->writeSome(outgoing_.data(), outgoing_.size());
            if (!written) {
                return false;
            }
            if (*written == 0) {
                // Returning with bytes left keeps inFlight_, so a drop before they are all out
                // still restores the activity.
                return true;  // the socket is full; the rest goes on the next look
            }
            outgoing_.erase(0, *written);
        }
        // Every byte of the activity is out: it no longer needs to be kept.
        inFlight_.reset();
        return true;
    }

    void handle(const IpcFrame& frame) {
        switch (frame.opcode) {
            case IpcOpcode::Frame:
                handleReply(parseDiscordReply(frame.payload));
                break;
            case IpcOpcode::Close: {
                const DiscordCloseReason reason = parseCloseReason(frame.payload);
                drop(reason.code, reason.message, Notify::Always);
                break;
            }
            case IpcOpcode::Ping:
                // Appended behind whatever is still queued, so frames leave in the order they were
                // made.
                outgoing_ += encodeIpcFrame(IpcOpcode::Pong, frame.payload);
                if (!flush()) {
                    drop(0, "the connection to Discord failed");
                }
                break;
            case IpcOpcode::Handshake:
            case IpcOpcode::Pong:
                break;
        }
    }

    void handleReply(const DiscordReply& reply) {
        switch (reply.kind) {
            case DiscordReply::Kind::Ready:
                // A repeated READY is ignored; the first one resets the backoff so a later loss
                // retries after the shortest wait.
                if (stage_ == Stage::AwaitingReady) {
                    stage_ = Stage::Ready;
                    delay_.reset();
                    client_.postEvent({Event::Kind::Ready, reply.user, 0, {}});
                }
                break;
            case DiscordReply::Kind::Error:
                client_.postEvent({Event::Kind::Errored, {}, reply.errorCode, reply.errorText});
                break;
            case DiscordReply::Kind::Other:
            case DiscordReply::Kind::Unreadable:
                break;
        }
    }

    // One activity at a time, and only once the last one is wholly out.
    void sendPendingActivity() {
        // A non-empty queue means the handshake or the previous activity is still going out.
        if (stage_ != Stage::Ready || !outgoing_.empty()) {
            return;
        }
        std::optional<std::string> payload = client_.takePendingPayload();
        if (!payload) {
            return;
        }
        outgoing_ = encodeIpcFrame(IpcOpcode::Frame, *payload);
        inFlight_ = std::move(payload);
        if (!flush()) {
            drop(0, "the connection to Discord failed");
        }
    }

    enum class Notify { WhenReady, Always };

    void drop(int code, const std::string& message, Notify notify = Notify::WhenReady) {
        // While Discord is absent, connections that never reached READY drop silently; only a
        // Close from Discord is reported without READY.
        if (notify == Notify::Always || stage_ == Stage::Ready) {
            client_.postEvent({Event::Kind::Disconnected, {}, code, message});
        }
        // The activity whose bytes did not all leave goes back to the pending slot, to be resent
        // after reconnecting.
        if (inFlight_) {
            client_.restorePendingPayload(std::move(*inFlight_));
            inFlight_.reset();
        }
        socket_.reset();
        outgoing_.clear();
        stage_ = Stage::AwaitingReady;
        // Every drop schedules the next attempt with a growing delay; only a READY resets it.
        nextAttempt_ = Clock::now() + delay_.next();
    }

    DiscordClient& client_;
    ReconnectDelay delay_;
    Clock::time_point nextAttempt_{};
    std::optional<IpcSocket> socket_;
    IpcFrameReader reader_;
    std::string outgoing_;
    std::optional<std::string> inFlight_;
    Stage stage_ = Stage::AwaitingReady;
};

DiscordClient::DiscordClient(DiscordClientOptions options)
    : options_(std::move(options)),
      processId_(options_.processId != 0 ? options_.processId : currentProcessId()) {}

DiscordClient::~DiscordClient() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the loop's wait predicate cannot miss it.
        stopping_ = true;
    }
    wakeUp_.notify_all();
    // The thread exists only once initialize has been called.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DiscordClient::initialize(const std::string& applicationId,
                               const DiscordEventHandlers& handlers, bool /*autoRegister*/,
                               const std::string* /*optionalSteamId*/) {
    std::lock_guard lock(mutex_);
    handlers_ = handlers;
    if (!started_) {
        applicationId_ = applicationId;
        // The thread starts while this call holds the mutex, so it cannot read applicationId_ or
        // the other shared fields until initialize returns.
        thread_ = std::thread([this] { inputOutputLoop(); });
        started_ = true;
        return;
    }
    if (applicationId != applicationId_) {
        applicationId_ = applicationId;
        // A repeat call with the same id changes only the handlers and leaves the connection as it
        // is.
        reconnectWanted_ = true;
        woken_ = true;
        wakeUp_.notify_all();
    }
}

void DiscordClient::updatePresence(const DiscordRichPresence& presence) {
    // Built here, on the caller's thread, so that nothing the caller passes
    // can fail on the input/output thread.
    std::lock_guard lock(mutex_);
    // Each update gets a fresh nonce, and an activity not yet taken is replaced outright.
    pendingPayload_ = setActivityPayload(presence, processId_, std::to_string(++nonce_));
    woken_ = true;
    wakeUp_.notify_all();
}

void DiscordClient::runCallbacks() {
    std::vector<Event> events;
    DiscordEventHandlers handlers;
    {
        std::lock_guard lock(mutex_);
        // Events and handlers are taken out under the lock and used outside it, so a handler may
        // call back into the client without waiting on the mutex.
        events.swap(events_);
        handlers = handlers_;
    }
    for (const Event& event : events) {
        switch (event.kind) {
            case Event::Kind::Ready:
                if (handlers.ready) {
                    handlers.ready(event.user);
                }
                break;
            case Event::Kind::Disconnected:
                if (handlers.disconnected) {
                    handlers.disconnected(event.code, event.message);
                }
                break;
            case Event::Kind::Errored:
                if (handlers.errored) {
                    handlers.errored(event.code, event.message);
                }
                break;
        }
    }
}

void DiscordClient::postEvent(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::optional<std::string> DiscordClient::takePendingPayload() {
    std::lock_guard lock(mutex_);
    return std::exchange(pendingPayload_, std::nullopt);
}

void DiscordClient::restorePendingPayload(std::string payload) {
    std::lock_guard lock(mutex_);
    // A newer activity made meanwhile wins over the one that failed.
    if (!pendingPayload_) {
        pendingPayload_ = std::move(payload);
    }
}

void DiscordClient::inputOutputLoop() {
    Connection connection(*this);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Copied under the lock and then used unlocked by the step.
        const std::string applicationId = applicationId_;
        const bool reconnect = std::exchange(reconnectWanted_, false);
        // Cleared before the step, so a wake that arrives during the step leaves woken_ set and
        // the wait below returns at once.
        woken_ = false;
        lock.unlock();
        try {
            if (reconnect) {
                connection.restart();
            }
            connection.step(applicationId);
        } catch (...) {
            // Allocation failures aside, nothing here throws; whatever does
            // must not end the process from this thread.
        }
        lock.lock();
        // Sleeps at most ioWait, or less when stopping or an update or reconnect wakes it.
        wakeUp_.wait_for(lock, options_.ioWait, [this] { return stopping_ || woken_; });
    }
}
