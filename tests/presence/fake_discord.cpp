/*
 * Serves a fake Discord IPC endpoint for tests. The constructor binds a non-blocking listener and
 * starts one thread running serve, which accepts a connection and runs serveConnection until it
 * ends, so connections are served one after another. serveConnection reassembles frames with
 * IpcFrameReader, records each through record and answers as FakeDiscordBehaviour says. Recorded
 * frames, both counters and the stop flag live under mutex_, and record notifies changed_ so
 * waitFor can block instead of polling. shutDown sets the flag, joins the thread and removes the
 * socket file.
 */
#include "fake_discord.hpp"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

using Json = nlohmann::json;

namespace {

// Each serving loop waits at most 5 ms per poll, which bounds how long shutDown waits for the
// thread to notice stopping_.
constexpr int pollMilliseconds = 5;

// Zeroing the address first keeps sun_path terminated: the path is copied only when it is shorter
// than sun_path, so at least one zero byte follows it.
bool fillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return true;
}

// The READY dispatch sent after a valid handshake; the client tests read the user name back from
// it through their ready handler.
std::string readyPayload() {
    return Json{{"cmd", "DISPATCH"},
                {"evt", "READY"},
                {"nonce", nullptr},
                {"data",
                 {{"v", 1},
                  {"config", {{"api_endpoint", "//discord.com/api"}}},
                  {"user",
                   {{"id", "53908232506183680"},
                    {"username", "Player \"One\""},
                    {"discriminator", "0"},
                    {"avatar", nullptr}}}}}}
        .dump();
}

}  // namespace

FakeDiscord::FakeDiscord(std::filesystem::path socketPath, FakeDiscordBehaviour behaviour,
                         FrameObserver observer)
    : socketPath_(std::move(socketPath)),
      behaviour_(std::move(behaviour)),
      observer_(std::move(observer)) {
    sockaddr_un address;
    // When the path does not fit, no socket is made and no thread starts, so setupError is the
    // only sign of failure.
    if (!fillAddress(socketPath_, address)) {
        setupError_ = "socket path too long: " + socketPath_.string();
        return;
    }
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 8) != 0) {
        setupError_ = "cannot listen at " + socketPath_.string() + ": " + std::strerror(errno);
        return;
    }
    // The thread starts only once the listener works; shutDown closes listener_ only after joining
    // it.
    thread_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
    shutDown();
}

void FakeDiscord::shutDown() {
    {
        std::lock_guard lock(mutex_);
        // The flag is written under the mutex the serving loops read it under, and the join that
        // follows waits for the current poll or frame to finish.
        stopping_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Setting listener_ to -1 makes a second call, such as the destructor after an explicit
    // shutDown, skip the close and the file removal.
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        std::error_code ignored;
        std::filesystem::remove(socketPath_, ignored);
    }
}

void FakeDiscord::serve() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        pollfd waiting{listener_, POLLIN, 0};
        // A timeout or a poll error goes round again, so the stop flag is checked at least every 5
        // ms.
        if (::poll(&waiting, 1, pollMilliseconds) <= 0) {
            continue;
        }
        // On the non-blocking listener accept4 returns at once with an error if the pending
        // connection is gone, and the loop simply polls again.
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        int connection = 0;
        {
            std::lock_guard lock(mutex_);
            // Connections are numbered from 1 under the mutex, so connections() and the recorded
            // frames agree.
            connection = ++connections_;
        }
        // Nothing is accepted while this runs, so a client that reconnects waits in the listen
        // backlog of 8 until the previous connection ends.
        serveConnection(client, connection);
        ::close(client);
    }
}

void FakeDiscord::serveConnection(int descriptor, int connection) {
    IpcFrameReader reader;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        pollfd waiting{descriptor, POLLIN, 0};
        if (::poll(&waiting, 1, pollMilliseconds) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = ::recv(descriptor, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            return;  // the client hung up
        }
        // The reader buffers partial frames, so data split anywhere, as with pieceBytes, is
        // reassembled before next() returns a frame.
        reader.append(std::string_view(buffer, static_cast<std::size_t>(count)));
        // One recv can carry several frames, so all complete ones are handled before the next
        // read.
        while (std::optional<IpcFrame> frame = reader.next()) {
            record({connection, frame->opcode, frame->payload});
            if (frame->opcode == IpcOpcode::Handshake) {
                // Parsing without exceptions gives a discarded value for bad JSON, which the
                // is_object check then rejects.
                const Json handshake = Json::parse(frame->payload, nullptr, false);
                int handshakeNumber = 0;
                {
                    std::lock_guard lock(mutex_);
                    // Handshakes are counted across connections: with refusedHandshakes = 1,
                    // handshake 1 gets CLOSE, and the client's second connection brings handshake
                    // 2, which gets READY.
                    handshakeNumber = ++handshakes_;
                }
                const bool valid = handshake.is_object() && handshake.value("v", 0) == 1 &&
                                   handshake.contains("client_id") &&
                                   handshake["client_id"].is_string();
                if (!valid || handshakeNumber <= behaviour_.refusedHandshakes) {
                    sendFrame(descriptor, IpcOpcode::Close,
                              Json{{"code", 4000}, {"message", "Invalid Client ID"}}.dump());
                    // Returning ends the connection, and serve then closes the socket.
                    return;
                }
                if (behaviour_.rawReplyToHandshake) {
                    sendBytes(descriptor, *behaviour_.rawReplyToHandshake);
                    // After the raw reply the connection stays open and keeps reading, so only the
                    // client can end it.
                    continue;
                }
                sendFrame(descriptor, IpcOpcode::Frame, readyPayload());
                if (behaviour_.pingPayload) {
                    sendFrame(descriptor, IpcOpcode::Ping, *behaviour_.pingPayload);
                }
            } else if (frame->opcode == IpcOpcode::Frame) {
                const Json command = Json::parse(frame->payload, nullptr, false);
                // Commands without a nonce, or that are not JSON, get no answer.
                if (command.is_discarded() || !command.contains("nonce")) {
                    continue;
                }
                // The answer echoes cmd and nonce so the client can match it to its command; evt
                // null marks success unless activityErrorCode turns every answered command into an
                // ERROR.
                Json answer{{"cmd", command.value("cmd", "")},
                            {"nonce", command["nonce"]},
                            {"evt", nullptr},
                            {"data", Json::object()}};
                if (behaviour_.activityErrorCode) {
                    answer["evt"] = "ERROR";
                    answer["data"] = {{"code", *behaviour_.activityErrorCode},
                                      {"message", "child \"activity\" fails"}};
                }
                sendFrame(descriptor, IpcOpcode::Frame, answer.dump());
            }
        }
        // Corrupt input ends the connection once the complete frames before it have been handled.
        if (reader.corrupt()) {
            return;
        }
    }
}

bool FakeDiscord::sendFrame(int descriptor, IpcOpcode opcode, const std::string& payload) {
    return sendBytes(descriptor, encodeIpcFrame(opcode, payload));
}

bool FakeDiscord::sendBytes(int descriptor, const std::string& bytes) {
    // pieceBytes 0 sends everything in one write; with pieceBytes 3 a 10-byte frame goes out as 3
    // + 3 + 3 + 1 bytes with a 1 ms pause after each.
    const std::size_t piece = behaviour_.pieceBytes == 0 ? bytes.size() : behaviour_.pieceBytes;
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
        const std::size_t size = std::min(piece, bytes.size() - offset);
        // MSG_NOSIGNAL makes a write to a closed client return an error instead of raising
        // SIGPIPE, and a short write counts as failure too.
        if (::send(descriptor, bytes.data() + offset, size, MSG_NOSIGNAL) !=
            static_cast<ssize_t>(size)) {
            return false;
        }
        if (behaviour_.pieceBytes != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// The observer runs before the frame is stored and outside the mutex, so a slow observer does not
// block readers, and waitFor cannot see a frame the observer has not yet seen.
void FakeDiscord::record(RecordedFrame frame) {
    if (observer_) {
        observer_(frame);
    }
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
    }
    changed_.notify_all();
}

std::vector<RecordedFrame> FakeDiscord::frames() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can read it while the serving thread keeps appending.
    return frames_;
}

// Payloads that are not JSON are skipped instead of throwing.
std::vector<Json> FakeDiscord::activities() const {
    std::vector<Json> result;
    for (const RecordedFrame& frame : frames()) {
        if (frame.opcode != IpcOpcode::Frame) {
            continue;
        }
        Json command = Json::parse(frame.payload, nullptr, false);
        if (!command.is_discarded() && command.value("cmd", "") == "SET_ACTIVITY") {
            result.push_back(std::move(command));
        }
    }
    return result;
}

int FakeDiscord::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool FakeDiscord::waitFor(const std::function<bool(const std::vector<RecordedFrame>&)>& condition,
                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, at the start and after each notify, so condition must
    // not call frames() or any other member that locks it.
    return changed_.wait_for(lock, timeout, [&] { return condition(frames_); });
}

bool FakeDiscord::waitForActivities(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor(
        [count](const std::vector<RecordedFrame>& frames) {
            std::size_t found = 0;
            for (const RecordedFrame& frame : frames) {
                // Counted by text search rather than parsing, which keeps the check cheap while it
                // runs under the lock on every notify.
                if (frame.opcode == IpcOpcode::Frame &&
                    frame.payload.find("\"SET_ACTIVITY\"") != std::string::npos) {
                    ++found;
                }
            }
            return found >= count;
        },
        timeout);
}

// Fails when the path does not fit, the socket cannot be made, or bind fails, for instance because
// a file already exists there.
bool makeDeadSocketFile(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        return false;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    // Bound but never listening: the file stays and connections are refused.
    const bool bound =
        ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(descriptor);
    return bound;
}

ShortTemporaryFolder::ShortTemporaryFolder() {
    // A short fixed prefix under /tmp keeps socket paths inside the sun_path limit; mkdtemp fills
    // in the X's and creates the directory.
    char pattern[] = "/tmp/prsXXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    }
    path_ = pattern;
}

ShortTemporaryFolder::~ShortTemporaryFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

// The map is moved into the lambda, so the lookup outlives the caller's map; names not in it read
// as unset.
EnvironmentLookup fixedEnvironment(std::map<std::string, std::string> variables) {
    return
        [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            if (found == variables.end()) {
                return std::nullopt;
            }
            return found->second;
        };
}
