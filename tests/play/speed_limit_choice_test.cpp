/*
 * Checks how the download speed limit is kept in a `speedLimit` file in the data folder, read with
 * a default from the build, and how a click cycles through the offered limits, each with a label.
 */
#include "play/speed_limit_choice.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/test_files.hpp"

namespace {

// The case "2097152" reading back as 2 * MB makes this 1,048,576 bytes.
constexpr std::uint64_t MB = bytesPerMegabyte;

TEST(SpeedLimitChoice, TheFileHoldsTheChoiceElseTheBuildsDefault) {
    const struct {
        const char* name;
        std::optional<std::string> file;  // none: no file
        std::uint64_t expected;
    } cases[] = {
        {"no file: the build's default", std::nullopt, 3 * MB},
        {"a choice", "2097152\n", 2 * MB},
        {"no limit is a choice too", "0\n", 0},
        {"not a number: the default", "fast\n", 3 * MB},
        {"empty: the default", "", 3 * MB},
    };
    // A missing, empty or non-numeric file falls back to the default; 0 is a real choice meaning
    // no limit.
    for (const auto& c : cases) {
        TemporaryFolder folder;
        if (c.file) {
            std::ofstream(folder.path() / "speedLimit", std::ios::binary) << *c.file;
        }
        EXPECT_EQ(loadSpeedLimitChoice(folder.path(), 3 * MB).bytesPerSecond, c.expected) << c.name;
    }
}

TEST(SpeedLimitChoice, ASavedChoiceReadsBackAndReplacesTheOldOne) {
    TemporaryFolder folder;
    SpeedLimitChoice choice = loadSpeedLimitChoice(folder.path(), 0);
    // Each read passes another default, 5 MB, so a match proves the file was read.
    for (const std::uint64_t limit : {20 * MB, std::uint64_t{0}, 1 * MB}) {
        choice.bytesPerSecond = limit;
        ASSERT_TRUE(saveSpeedLimitChoice(choice));
        EXPECT_EQ(loadSpeedLimitChoice(folder.path(), 5 * MB).bytesPerSecond, limit);
    }
    // The choice carries the folder it was loaded from; from an empty path save has nowhere to
    // write and returns false.
    EXPECT_FALSE(saveSpeedLimitChoice(loadSpeedLimitChoice({}, 0)))
        << "without a data folder nothing is kept";
}

TEST(SpeedLimitChoice, AClickStepsThroughTheChoicesAndTheLabelNamesThem) {
    const struct {
        std::uint64_t from;
        std::uint64_t next;
        const char* label;
    } cases[] = {
        {0, 1 * MB, "Speed: Unlimited"},
        {1 * MB, 2 * MB, "Speed: 1 MB/s"},
        {2 * MB, 5 * MB, "Speed: 2 MB/s"},
        {5 * MB, 10 * MB, "Speed: 5 MB/s"},
        {10 * MB, 20 * MB, "Speed: 10 MB/s"},
        {20 * MB, 0, "Speed: 20 MB/s"},
        // A build's default between the choices, and one above them all.
        {3 * MB / 2, 2 * MB, "Speed: 1.5 MB/s"},
        {50 * MB, 0, "Speed: 50 MB/s"},
    };
    // The choices run 0, 1, 2, 5, 10 and 20 MB, then back to 0; a value between two steps to the
    // next larger one, and a value above them all steps to 0.
    for (const auto& c : cases) {
        EXPECT_EQ(nextSpeedLimit(c.from), c.next) << c.label;
        EXPECT_EQ(speedLimitLabel(c.from), c.label);
    }
}

}  // namespace
