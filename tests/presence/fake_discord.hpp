#pragma once
// A stand-in for the local Discord application: listens on a Unix socket,
// checks the handshake, answers READY and SET_ACTIVITY, and records every
// frame the client sends. Serves one connection at a time on its own thread.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "presence/ipc_endpoint.hpp"
#include "presence/ipc_frame.hpp"

struct FakeDiscordBehaviour {
    // The first this many handshakes are refused with CLOSE 4000.
    int refusedHandshakes = 0;
    // Every frame sent to the client goes out in pieces of this many bytes
    // (0: whole), with a short pause between them.
    std::size_t pieceBytes = 0;
    // Sent as a PING right after READY when set.
    std::optional<std::string> pingPayload;
    // Answers to SET_ACTIVITY carry this error when set.
    std::optional<int> activityErrorCode;
    // Sent raw instead of READY when set (to feed the client broken frames).
    std::optional<std::string> rawReplyToHandshake;
};

struct RecordedFrame;
// Called on the fake's thread for every frame the client sends.
using FrameObserver = std::function<void(const RecordedFrame& frame)>;

struct RecordedFrame {
    int connection = 0;  // 1 for the first accepted connection, and so on
    IpcOpcode opcode = IpcOpcode::Frame;
    std::string payload;
};

class FakeDiscord {
public:
    FakeDiscord(std::filesystem::path socketPath, FakeDiscordBehaviour behaviour = {},
                FrameObserver observer = {});
    ~FakeDiscord();
    FakeDiscord(const FakeDiscord&) = delete;
    FakeDiscord& operator=(const FakeDiscord&) = delete;

    // Closes the connection and the listener and removes the socket file, as
    // when Discord quits.
    void shutDown();

    std::vector<RecordedFrame> frames() const;
    // SET_ACTIVITY commands received, in order.
    std::vector<nlohmann::json> activities() const;
    int connections() const;

    // Waits (up to timeout) until condition holds for the recorded frames.
    bool waitFor(const std::function<bool(const std::vector<RecordedFrame>&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForActivities(std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The fake's own listener setup failed (the test cannot go on).
    const std::string& setupError() const { return setupError_; }

private:
    void serve();
    void serveConnection(int descriptor, int connection);
    bool sendFrame(int descriptor, IpcOpcode opcode, const std::string& payload);
    bool sendBytes(int descriptor, const std::string& bytes);
    void record(RecordedFrame frame);

    std::filesystem::path socketPath_;
    FakeDiscordBehaviour behaviour_;
    FrameObserver observer_;
    int listener_ = -1;
    std::string setupError_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedFrame> frames_;
    int connections_ = 0;
    int handshakes_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// A socket file at path that nobody listens on: connecting to it is refused.
bool makeDeadSocketFile(const std::filesystem::path& path);

// A fresh folder short enough for socket paths, removed by the destructor.
class ShortTemporaryFolder {
public:
    ShortTemporaryFolder();
    ~ShortTemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An environment lookup over a fixed set of variables.
EnvironmentLookup fixedEnvironment(std::map<std::string, std::string> variables);
