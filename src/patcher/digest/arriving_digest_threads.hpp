#pragma once
// Threads that keep the running digests (ArrivingDigest) of the files in
// flight, so that the thread moving the transfers only hands their bytes
// over and goes on receiving. A file keeps one lane from its start to its
// end; a lane takes its calls in the order they were made, and its digest
// starts from nothing again at begin. Results come back with their key, and
// `onDone` is called after each (from the lane's thread) so that the waiting
// thread can wake. A lane that falls behind holds at most `maxQueuedBytes`:
// add then waits for it, so memory stays bounded when hashing is slower than
// the network. Does not read files.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "patcher/digest/arriving_digest.hpp"

class ArrivingDigestThreads {
public:
    ArrivingDigestThreads(std::size_t lanes, std::function<void()> onDone,
                          std::size_t maxQueuedBytes = 16u << 20, DigestSet set = DigestSet::Md5);
    // Calls not yet taken are dropped.
    ~ArrivingDigestThreads();
    ArrivingDigestThreads(const ArrivingDigestThreads&) = delete;
    ArrivingDigestThreads& operator=(const ArrivingDigestThreads&) = delete;

    // A new file on `lane`: nothing of the lane's last file counts.
    void begin(std::size_t lane);
    // ArrivingDigest's calls, on the lane's digest.
    void continueFrom(std::size_t lane, std::uint64_t length);
    void add(std::size_t lane, std::uint64_t offset, std::span<const char> bytes);
    // Asks for the digests of a partial of `size` bytes; takeDone gives them
    // with `key`, "" when they are not known.
    void finish(std::size_t lane, std::size_t key, std::uint64_t size);

    // Results finished since the last call: key and digests.
    std::vector<std::pair<std::size_t, FileDigests>> takeDone();

private:
    struct Call {
        enum class Kind { Begin, ContinueFrom, Add, Finish } kind = Kind::Begin;
        std::uint64_t offset = 0;  // the length, offset or size
        std::vector<char> bytes;
        std::size_t key = 0;
    };
    struct Lane {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Call> calls;
        std::size_t queuedBytes = 0;
        bool stopping = false;
        ArrivingDigest digest;  // only the lane's thread touches it
        std::thread thread;
    };

    void put(std::size_t lane, Call call);
    void work(Lane& lane);

    std::function<void()> onDone_;
    const std::size_t maxQueuedBytes_;
    const DigestSet set_;
    std::mutex doneMutex_;
    std::vector<std::pair<std::size_t, FileDigests>> done_;
    std::vector<std::unique_ptr<Lane>> lanes_;
};
