#pragma once
// A few threads that compute file digests for a thread that must not block
// on them (the download loop keeps its transfers moving meanwhile). Work is
// taken in the order it was given; each result is handed back with its key,
// and `onDone` is called after each one (from a worker thread) so that the
// waiting thread can wake. Digests as fileDigestsOfPath gives them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "patcher/digest/file_digest.hpp"

class FileDigestThreads {
public:
    FileDigestThreads(std::size_t threads, std::function<void()> onDone,
                      DigestSet set = DigestSet::Md5);
    // Work not yet begun is dropped; work begun is finished first.
    ~FileDigestThreads();
    FileDigestThreads(const FileDigestThreads&) = delete;
    FileDigestThreads& operator=(const FileDigestThreads&) = delete;

    void submit(std::size_t key, std::filesystem::path path);

    // Results finished since the last call: key and digests.
    std::vector<std::pair<std::size_t, FileDigests>> takeDone();

private:
    void work();

    std::function<void()> onDone_;
    const DigestSet set_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::size_t, std::filesystem::path>> queue_;
    std::vector<std::pair<std::size_t, FileDigests>> done_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
