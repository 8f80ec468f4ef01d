#include "patcher/game_folder.hpp"

#include <gtest/gtest.h>

namespace {

TEST(GameFolder, OnlyTheFolderOwnNameCounts) {
    struct Case {
        const char* folder;
        bool gameFolder;
    };
    const Case cases[] = {
        {"/home/ann/games/DayZ", true},
        {"/home/ann/games/dayz", true},
        {"/home/ann/games/DAYZ", true},
        {"/home/ann/games/My DayZ Server", true},
        {"/srv/DZKestrelmor", true},
        {"/srv/KESTRELMOR-live", true},
        {"/srv/adzuki", true},  // "dz" anywhere in the name
        {"/home/ann/Games", false},
        {"/home/ann/DayZ/Games", false},  // a parent's name does not count
        {"/home/player", false},
        {"C:\\Games\\DayZ", true},
        {"C:\\DayZ\\Games", false},
        {"/srv/DayZ\\Games", false},  // a backslash separates too
        {"/srv/Games\\DayZ", true},
        {"/dz", false},  // shorter than four characters: no look at the words
        {"c:", false},
        {"/", false},
        {"", false},
        {"dayz", true},  // no separator: the whole text is the name
        {"/dz\xC3\xA9", true},
        {"dz\xC3\xA9", false},    // four bytes, but three characters
        {"/games/DayZ/", false},  // the name after the last separator is empty
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(isGameFolder(testCase.folder), testCase.gameFolder) << testCase.folder;
    }
}

}  // namespace
