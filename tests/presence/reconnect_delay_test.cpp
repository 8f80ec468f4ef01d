/*
 * Checks the sequence of ReconnectDelay waits. next starts at the shortest wait, then each call
 * returns a longer wait, at most double the one before, until it settles on the longest. reset
 * starts the sequence again from the shortest.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "presence/reconnect_delay.hpp"

using std::chrono::milliseconds;

namespace {

TEST(ReconnectDelay, GrowsRandomlyFromShortestToLongestAndResets) {
    struct Case {
        milliseconds shortest;
        milliseconds longest;
    };
    const std::vector<Case> cases = {{milliseconds{500}, milliseconds{60'000}},
                                     {milliseconds{10}, milliseconds{40}}};
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << item.shortest.count() << ".." << item.longest.count());
        ReconnectDelay delay(item.shortest, item.longest);
        milliseconds previous = delay.next();
        EXPECT_EQ(previous, item.shortest) << "the first wait must be the shortest";
        bool reachedLongest = false;
        // Doubling is the fastest growth allowed, so 500 ms needs at least seven steps to reach 60
        // 000 ms, and 10 ms at least two to reach 40 ms. The cap of 200 attempts bounds the loop
        // if the longest wait is never hit.
        for (int attempt = 0; attempt < 200 && !reachedLongest; ++attempt) {
            const milliseconds wait = delay.next();
            EXPECT_GT(wait, previous) << "waits must grow until the longest";
            EXPECT_LE(wait, previous * 2) << "a wait may at most double";
            EXPECT_LE(wait, item.longest);
            reachedLongest = wait == item.longest;
            previous = wait;
        }
        EXPECT_TRUE(reachedLongest) << "never reached the longest wait";
        EXPECT_EQ(delay.next(), item.longest) << "the longest wait must hold";

        delay.reset();
        EXPECT_EQ(delay.next(), item.shortest) << "a connection must bring back the shortest wait";
    }
}

}  // namespace
