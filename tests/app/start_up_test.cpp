#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launcher/start_up.hpp"

namespace {

TEST(StartUp, OnlyExactlyUpdateSelectsTheHandOver) {
    struct RoleCase {
        std::vector<std::string> arguments;
        LauncherRole expected;
    };
    const std::vector<RoleCase> cases = {
        {{"-update"}, LauncherRole::HandOver},
        {{}, LauncherRole::Normal},
        {{""}, LauncherRole::Normal},
        {{" -update"}, LauncherRole::Normal},
        {{"-Update"}, LauncherRole::Normal},
        {{"-update "}, LauncherRole::Normal},
        {{"-updatex"}, LauncherRole::Normal},
        {{"-update", "x"}, LauncherRole::Normal},
        {{"x", "-update"}, LauncherRole::Normal},
        {{"update"}, LauncherRole::Normal},
    };
    for (const RoleCase& testCase : cases) {
        std::string shown;
        for (const std::string& argument : testCase.arguments) {
            shown += "[" + argument + "]";
        }
        EXPECT_EQ(selectRole(testCase.arguments), testCase.expected) << "arguments " << shown;
    }
}

TEST(StartUp, FolderCheckLooksAtTheFolderNameOnly) {
    struct FolderCase {
        const char* folder;
        bool inside;
    };
    const std::vector<FolderCase> cases = {
        {"/home/ann/games/DayZ", true},
        {"/home/ann/games/dayz", true},
        {"/home/ann/games/DAYZ", true},
        {"/home/ann/games/My DayZ Server", true},
        {"/srv/DZKestrelmor", true},
        {"/srv/KESTRELMOR-live", true},
        {"/srv/adzuki", true},  // "dz" anywhere in the name
        {"/home/ann/Games", false},
        {"/home/ann/DayZ/Games", false},  // a parent's name does not count
        {"C:\\Games\\DayZ", true},
        {"C:\\DayZ\\Games", false},
        {"/dz", false},  // shorter than four characters: no look at the words
        {"c:", false},
        {"dayz", true},  // no separator: the whole text is the name
        {"/dzé", true},
        {"", false},
    };
    for (const FolderCase& testCase : cases) {
        EXPECT_EQ(isInsideGameFolder(testCase.folder), testCase.inside)
            << "folder " << testCase.folder;
    }
}

}  // namespace
