/*
 * Checks the ordered list of socket paths the presence client tries, each case built from its own
 * fixed environment map. Each base folder contributes ten paths, discord-ipc-0 through
 * discord-ipc-9. The cases pin which variables choose the base folders and in what order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_discord.hpp"
#include "presence/ipc_endpoint.hpp"

namespace {

// Builds the ten names one base folder yields, numbered 0 to 9 in order.
std::vector<std::string> expectedTen(const std::string& folder) {
    std::vector<std::string> paths;
    for (int number = 0; number < 10; ++number) {
        paths.push_back(folder + "/discord-ipc-" + std::to_string(number));
    }
    return paths;
}

// Joins several such lists so one case can expect more than one folder in sequence.
std::vector<std::string> concatenate(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(DiscordEndpoint, CandidatesFollowTheEnvironmentOrder) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::vector<std::string> expected;
    };
    // A set XDG_RUNTIME_DIR wins over TMPDIR and alone adds the two sandbox subfolders, giving 30
    // paths. Without it, the first non-empty value of TMPDIR, TMP and TEMP is used, or /tmp if
    // none is set, giving 10 paths.
    const std::vector<Case> cases = {
        {"runtime folder first, then Flatpak and Snap below it",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}},
         concatenate({expectedTen("/run/user/1000"),
                      expectedTen("/run/user/1000/app/com.discordapp.Discord"),
                      expectedTen("/run/user/1000/snap.discord")})},
        {"no runtime folder: TMPDIR, no sandbox folders",
         {{"TMPDIR", "/var/tmp"}, {"TMP", "/tmp/b"}},
         expectedTen("/var/tmp")},
        {"TMP before TEMP", {{"TMP", "/tmp/b"}, {"TEMP", "/tmp/c"}}, expectedTen("/tmp/b")},
        {"TEMP alone", {{"TEMP", "/tmp/c"}}, expectedTen("/tmp/c")},
        {"nothing set", {}, expectedTen("/tmp")},
        {"empty values count as unset",
         {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", ""}, {"TMP", "/tmp/b"}},
         expectedTen("/tmp/b")},
    };
    for (const Case& item : cases) {
        std::vector<std::string> actual;
        // Paths are compared as strings, so a mismatch prints both full lists tagged with the case
        // name.
        for (const auto& path : discordEndpointCandidates(fixedEnvironment(item.environment))) {
            actual.push_back(path.string());
        }
        EXPECT_EQ(actual, item.expected) << item.name;
    }
}

}  // namespace
