/*
 * Checks how the community link and the log are handed to the system's opener, which is found on
 * PATH, and what the player is told through the showError callback when that cannot happen. PATH
 * is pointed at an empty temporary folder, so at first no opener is found. Later a shell script
 * written into that folder takes the opener's name and writes each argument it gets into a file.
 * Each call leaves either one message or, when the opener runs, none, and the script's file shows
 * which text reached the opener.
 */
#include "play/community_link.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/test_files.hpp"

namespace {

// The system's opener is looked up on PATH: a folder of our own stands for
// a desktop with and without xdg-open.
TEST(CommunityLink, AMissingOpenerIsToldToThePlayer) {
    TemporaryFolder folder;
    EnvironmentOverride environment;
    environment.set("PATH", folder.path().string());
    std::vector<std::string> messages;
    const auto showError = [&](std::string_view message) { messages.emplace_back(message); };

    // With no opener on PATH there is exactly one message, equal to linkOpenerMissingMessage,
    // naming both the address and the missing opener.
    openCommunityLink("https://discord.gg/kestrelmor", showError);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], linkOpenerMissingMessage("https://discord.gg/kestrelmor"));
    EXPECT_NE(messages[0].find("https://discord.gg/kestrelmor"), std::string::npos);
    EXPECT_NE(messages[0].find("xdg-open"), std::string::npos);

    // An address that is not a web address is dropped without a message, so the count stays at
    // one.
    openCommunityLink("file:///etc/passwd", showError);
    EXPECT_EQ(messages.size(), 1u) << "an address that is never opened is not reported";

    // The script prints each argument on its own line into opened.txt. owner_all on the next line
    // makes it executable.
    writeFile(folder.path() / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                              (folder.path() / "opened.txt").string() + "\"\n");
    std::filesystem::permissions(folder.path() / "xdg-open", std::filesystem::perms::owner_all);
    openCommunityLink("https://kestrelmor.example.org/", showError);
    EXPECT_EQ(messages.size(), 1u) << "nothing to tell when the opener is there";
    // This is polled, since the opener runs as a separate process.
    EXPECT_TRUE(waitFor([&] {
        return readFile(folder.path() / "opened.txt") == "https://kestrelmor.example.org/\n";
    }));
}

TEST(CommunityLink, TheLogOpensWithTheSystemsOpenerOrIsToldWhereItIs) {
    TemporaryFolder folder;
    EnvironmentOverride environment;
    environment.set("PATH", folder.path().string());
    std::vector<std::string> messages;
    const auto showError = [&](std::string_view message) { messages.emplace_back(message); };
    const std::filesystem::path log = folder.path() / "data" / "launcher.log";

    // A log path that does not exist yet gives the no-log message.
    openLogFile(log, showError);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("There is no log yet"), std::string::npos) << messages[0];
    // An empty path, meaning there is no data folder, also gives one message.
    openLogFile({}, showError);
    EXPECT_EQ(messages.size(), 2u) << "without a data folder there is no log either";

    writeFile(log, "a line\n");
    openLogFile(log, showError);
    ASSERT_EQ(messages.size(), 3u) << "no opener on PATH";
    // With the log present but no opener, the message gives the log's full path.
    EXPECT_EQ(messages[2], "Cannot open the log. It is " + log.string());

    writeFile(folder.path() / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                              (folder.path() / "opened.txt").string() + "\"\n");
    std::filesystem::permissions(folder.path() / "xdg-open", std::filesystem::perms::owner_all);
    openLogFile(log, showError);
    EXPECT_EQ(messages.size(), 3u) << "nothing to tell when the opener is there";
    // The opener must receive the log's path as its one argument.
    EXPECT_TRUE(
        waitFor([&] { return readFile(folder.path() / "opened.txt") == log.string() + "\n"; }));
}

}  // namespace
