#include "net/speed_limit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

using namespace std::chrono_literals;

namespace {

struct Flow {
    const char* name;
    std::uint64_t cap;
    std::uint64_t piece;             // bytes a transfer offers at once
    std::chrono::microseconds step;  // how often the pieces are offered
};

// Pieces offered as often as the flow says for ten seconds of a clock of
// our own: what the limit lets through stays at the cap, give or take one
// piece and the bucket, whatever the piece size and pace.
TEST(SpeedLimit, LetsThroughTheCapOverTimeWhateverThePieces) {
    const Flow flows[] = {
        {"small pieces, often", 1'000'000, 1'000, 100us},
        {"pieces larger than the bucket", 1'000'000, 256 * 1024, 1ms},
        {"offered slower than the cap", 10'000'000, 16 * 1024, 10ms},
        {"a low cap", 50'000, 16 * 1024, 1ms},
    };
    for (const Flow& flow : flows) {
        SCOPED_TRACE(flow.name);
        const auto start = SpeedLimit::Clock::time_point{} + 1h;
        SpeedLimit limit(flow.cap, start);
        std::uint64_t taken = 0;
        std::uint64_t offered = 0;
        const auto end = start + 10s;
        for (auto now = start; now < end; now += flow.step) {
            offered += flow.piece;
            if (limit.mayReceive(now)) {
                limit.received(flow.piece);
                taken += flow.piece;
            }
        }
        const double seconds = 10;
        const double expected =
            std::min(static_cast<double>(offered), static_cast<double>(flow.cap) * seconds);
        const double slack = static_cast<double>(flow.piece) + static_cast<double>(flow.cap) * 0.1;
        EXPECT_LE(static_cast<double>(taken), expected + slack);
        EXPECT_GE(static_cast<double>(taken), expected - slack);
    }
}

TEST(SpeedLimit, SaysHowLongUntilMoreMayArriveAndNoCapNeverWaits) {
    const auto start = SpeedLimit::Clock::time_point{} + 1h;
    SpeedLimit limit(1000, start);
    ASSERT_TRUE(limit.mayReceive(start));
    limit.received(500);  // owed: half a second at 1,000 bytes per second
    EXPECT_FALSE(limit.mayReceive(start + 100ms));
    const auto wait = limit.untilMore(start + 100ms);
    EXPECT_GE(wait, 400ms);
    EXPECT_LE(wait, 402ms);
    EXPECT_TRUE(limit.mayReceive(start + 100ms + wait));
    EXPECT_EQ(limit.untilMore(start + 100ms + wait), 0ms);

    SpeedLimit none;
    EXPECT_FALSE(none.capped());
    none.received(1ULL << 40);
    EXPECT_TRUE(none.mayReceive(SpeedLimit::Clock::now()));
}

}  // namespace
