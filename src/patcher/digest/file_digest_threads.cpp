/*
 * A pool of threads that share one queue of (key, path) jobs. Each thread hashes its file with
 * fileDigestsOfPath, adds the key and digests to done_, then calls onDone_ outside the lock.
 * takeDone hands over the results in the order they finished, not the order they were submitted.
 */
#include "patcher/digest/file_digest_threads.hpp"

#include <algorithm>

#include "patcher/digest/file_digest.hpp"

FileDigestThreads::FileDigestThreads(std::size_t threads, std::function<void()> onDone,
                                     DigestSet set)
    : onDone_(std::move(onDone)), set_(set) {
    // At least one thread runs even when 0 is asked for.
    for (std::size_t count = 0; count < std::max<std::size_t>(threads, 1); ++count) {
        threads_.emplace_back([this] { work(); });
    }
}

FileDigestThreads::~FileDigestThreads() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are dropped without results; a thread already hashing finishes its file
        // before join returns.
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void FileDigestThreads::submit(std::size_t key, std::filesystem::path path) {
    {
        const std::lock_guard lock(mutex_);
        queue_.emplace_back(key, std::move(path));
    }
    // One job needs only one thread woken.
    wake_.notify_one();
}

std::vector<std::pair<std::size_t, FileDigests>> FileDigestThreads::takeDone() {
    const std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

void FileDigestThreads::work() {
    for (;;) {
        std::pair<std::size_t, std::filesystem::path> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Hashing happens outside the lock, so the threads read files in parallel.
        FileDigests digest = fileDigestsOfPath(job.second, set_);
        {
            const std::lock_guard lock(mutex_);
            done_.emplace_back(job.first, std::move(digest));
        }
        // This is called without the mutex held, so the callback may call takeDone.
        onDone_();
    }
}
