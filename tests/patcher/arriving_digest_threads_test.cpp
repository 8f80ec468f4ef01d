#include "patcher/digest/arriving_digest_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "support/patcher_fixture.hpp"

namespace {

// Waits until `count` results came, gathered by key.
std::map<std::size_t, FileDigests> results(ArrivingDigestThreads& lanes, std::size_t count) {
    std::map<std::size_t, FileDigests> gathered;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (gathered.size() < count && std::chrono::steady_clock::now() < deadline) {
        for (auto& [key, digest] : lanes.takeDone()) {
            EXPECT_TRUE(gathered.emplace(key, digest).second) << "key " << key << " came twice";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return gathered;
}

TEST(ArrivingDigestThreads, FilesInFlightTogetherEachGetTheDigestOfTheirOwnBytes) {
    // Three files fed in small interleaved pieces, through lanes that hold
    // far fewer bytes than a file, so that feeding waits on hashing.
    std::vector<std::string> contents = {contentOfSize(300'000, 1), contentOfSize(123'457, 2),
                                         contentOfSize(1, 3)};
    std::atomic<int> wakes{0};
    ArrivingDigestThreads lanes(
        contents.size(), [&] { ++wakes; }, 10'000, DigestSet::Md5AndSha256);
    for (std::size_t lane = 0; lane < contents.size(); ++lane) {
        lanes.begin(lane);
        lanes.continueFrom(lane, 0);
    }
    constexpr std::size_t piece = 4'096;
    for (std::size_t offset = 0; offset < 300'000; offset += piece) {
        for (std::size_t lane = 0; lane < contents.size(); ++lane) {
            if (offset < contents[lane].size()) {
                const std::string bytes = contents[lane].substr(offset, piece);
                lanes.add(lane, offset, bytes);
            }
        }
    }
    for (std::size_t lane = 0; lane < contents.size(); ++lane) {
        lanes.finish(lane, 100 + lane, contents[lane].size());
    }

    const auto digests = results(lanes, contents.size());
    ASSERT_EQ(digests.size(), contents.size());
    for (std::size_t lane = 0; lane < contents.size(); ++lane) {
        EXPECT_EQ(digests.at(100 + lane).md5, md5Hex(contents[lane])) << "lane " << lane;
        EXPECT_EQ(digests.at(100 + lane).sha256, sha256Hex(contents[lane])) << "lane " << lane;
    }
    EXPECT_GE(wakes.load(), static_cast<int>(contents.size())) << "every result wakes the loop";
}

TEST(ArrivingDigestThreads, ALaneForgetsItsLastFileAtBegin) {
    const std::string first = contentOfSize(50'000, 4);
    ArrivingDigestThreads lanes(1, [] {});
    lanes.begin(0);
    lanes.continueFrom(0, 0);
    lanes.add(0, 0, first);
    lanes.finish(0, 1, first.size());
    // The next file on the lane is a partial of an earlier run as long as
    // the last file: its digest is not known, whatever the lane saw before.
    lanes.begin(0);
    lanes.continueFrom(0, first.size());
    lanes.finish(0, 2, first.size());

    const auto digests = results(lanes, 2);
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests.at(1).md5, md5Hex(first));
    EXPECT_EQ(digests.at(1).sha256, "") << "not asked for";
    EXPECT_EQ(digests.at(2).md5, "");
}

}  // namespace
