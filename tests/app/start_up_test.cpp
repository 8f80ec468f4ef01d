/*
 * Checks that selectRole picks the hand-over role only for a list of exactly one argument equal
 * byte for byte to "-update". Blanks, a different case, extra bytes, a missing dash or a second
 * argument anywhere all give Normal.
 */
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
        // Brackets make empty and blank arguments visible in a failure message: {"", "x"} shows as
        // "[][x]".
        for (const std::string& argument : testCase.arguments) {
            shown += "[" + argument + "]";
        }
        EXPECT_EQ(selectRole(testCase.arguments), testCase.expected) << "arguments " << shown;
    }
}

}  // namespace
