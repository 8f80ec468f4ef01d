/*
 * Runs one thread per lane, and each takes its own lane's calls in queue order and applies them to
 * that lane's ArrivingDigest. put appends a call under the lane's mutex and waits while the byte
 * bound is reached; work subtracts an Add's bytes once they are hashed, which wakes the waiting
 * put callers. Finish results go into done_ under doneMutex_, and takeDone hands them over. The
 * destructor sets stopping, drops queued calls and joins every thread.
 */
#include "patcher/digest/arriving_digest_threads.hpp"

#include <algorithm>

ArrivingDigestThreads::ArrivingDigestThreads(std::size_t lanes, std::function<void()> onDone,
                                             std::size_t maxQueuedBytes, DigestSet set)
    : onDone_(std::move(onDone)), maxQueuedBytes_(maxQueuedBytes), set_(set) {
    // At least one lane exists even when 0 is asked for, so lane 0 is always valid.
    for (std::size_t count = 0; count < std::max<std::size_t>(lanes, 1); ++count) {
        lanes_.push_back(std::make_unique<Lane>());
        lanes_.back()->digest = ArrivingDigest(set_);
    }
    for (auto& lane : lanes_) {
        Lane* served = lane.get();
        // Each thread keeps a pointer to its own Lane, which stays put because the vector holds
        // unique_ptrs.
        lane->thread = std::thread([this, served] { work(*served); });
    }
}

ArrivingDigestThreads::~ArrivingDigestThreads() {
    for (auto& lane : lanes_) {
        {
            const std::lock_guard lock(lane->mutex);
            lane->stopping = true;
            // Setting stopping also releases put callers blocked on a full lane, since their wait
            // ends on stopping.
            lane->calls.clear();
        }
        lane->changed.notify_all();
    }
    for (auto& lane : lanes_) {
        lane->thread.join();
    }
}

void ArrivingDigestThreads::begin(std::size_t lane) {
    put(lane, Call{Call::Kind::Begin, 0, {}, 0});
}

void ArrivingDigestThreads::continueFrom(std::size_t lane, std::uint64_t length) {
    put(lane, Call{Call::Kind::ContinueFrom, length, {}, 0});
}

void ArrivingDigestThreads::add(std::size_t lane, std::uint64_t offset,
                                std::span<const char> bytes) {
    // The bytes are copied, so the caller may reuse its buffer as soon as add returns.
    put(lane, Call{Call::Kind::Add, offset, std::vector<char>(bytes.begin(), bytes.end()), 0});
}

void ArrivingDigestThreads::finish(std::size_t lane, std::size_t key, std::uint64_t size) {
    // The size travels in the offset field.
    put(lane, Call{Call::Kind::Finish, size, {}, key});
}

std::vector<std::pair<std::size_t, FileDigests>> ArrivingDigestThreads::takeDone() {
    const std::lock_guard lock(doneMutex_);
    return std::exchange(done_, {});
}

void ArrivingDigestThreads::put(std::size_t index, Call call) {
    // A lane index out of range throws std::out_of_range.
    Lane& lane = *lanes_.at(index);
    {
        std::unique_lock lock(lane.mutex);
        // A piece larger than the bound still goes in once the lane is empty.
        lane.changed.wait(lock, [&] {
            return lane.stopping || lane.queuedBytes == 0 ||
                   lane.queuedBytes + call.bytes.size() <= maxQueuedBytes_;
        });
        lane.queuedBytes += call.bytes.size();
        lane.calls.push_back(std::move(call));
    }
    // This wakes the lane's thread and any other put caller waiting on the same lane.
    lane.changed.notify_all();
}

void ArrivingDigestThreads::work(Lane& lane) {
    for (;;) {
        Call call;
        {
            std::unique_lock lock(lane.mutex);
            lane.changed.wait(lock, [&] { return lane.stopping || !lane.calls.empty(); });
            if (lane.stopping) {
                return;
            }
            call = std::move(lane.calls.front());
            lane.calls.pop_front();
        }
        switch (call.kind) {
            case Call::Kind::Begin:
                // A fresh digest drops everything the lane's last file left.
                lane.digest = ArrivingDigest(set_);
                break;
            case Call::Kind::ContinueFrom:
                lane.digest.continueFrom(call.offset);
                break;
            case Call::Kind::Add:
                lane.digest.add(call.offset, call.bytes);
                break;
            case Call::Kind::Finish: {
                // Here offset holds the size asked for.
                FileDigests digest = lane.digest.of(call.offset);
                {
                    const std::lock_guard lock(doneMutex_);
                    done_.emplace_back(call.key, std::move(digest));
                }
                // This is called after doneMutex_ is released, so the callback may call takeDone
                // without blocking on it.
                onDone_();
                break;
            }
        }
        // Only Add calls carry bytes. They stay counted until hashed, so the bound covers the
        // piece in hand too.
        if (!call.bytes.empty()) {
            {
                const std::lock_guard lock(lane.mutex);
                lane.queuedBytes -= call.bytes.size();
            }
            lane.changed.notify_all();
        }
    }
}
