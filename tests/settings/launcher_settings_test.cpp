/*
 * Checks fixed launcher settings: the layout of the about text, the single-instance name, and that
 * scrambleAddress and unscrambleAddress round-trip. It also checks the built-in server list and
 * that the built library holds no plain server address. The server addresses and the archive path
 * come from build macros, so these tests follow whatever the build configures.
 */
#include "settings/launcher_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(LauncherSettings, AboutTextStartsWithTheVersionLineAndHasTenCreditLines) {
    const std::string_view about = LauncherSettings::aboutText;
    // The version is the text before the first line feed. Eleven line feeds then mean the version
    // line plus ten credit lines, the last one terminated too.
    EXPECT_EQ(about.substr(0, about.find('\n')), "Launcher v3.0.0.9");
    ASSERT_FALSE(about.empty());
    EXPECT_EQ(about.back(), '\n') << "every credits line ends with a line feed";
    const auto lineFeeds = std::count(about.begin(), about.end(), '\n');
    EXPECT_EQ(lineFeeds, 11) << "the version line and ten credits lines, got:\n" << about;
    EXPECT_NE(about.find("\n--------------------\n"), std::string_view::npos)
        << "a rule of twenty hyphens";
}

TEST(LauncherSettings, InstanceNameIsTheLaunchersOwn) {
    EXPECT_EQ(LauncherSettings::instanceName, "Launcher{910A5365-6AA9-4332-AC4B-65F133BD73A3}");
}

TEST(LauncherSettings, ScrambleRoundTrip) {
    // Lengths around the 16-byte block that is unscrambled at once.
    const std::string texts[] = {"",
                                 "h",
                                 "http://127.0.0.1",
                                 "http://127.0.0.1:",
                                 "http://updates.example.org/x",
                                 std::string(40, 'q')};
    // The keys cover the lowest bit, a mixed value, the high bit alone and all bits. The texts are
    // 0, 1, 16, 17, 28 and 40 bytes long.
    for (unsigned key : {0x01u, 0x5Au, 0x80u, 0xFFu}) {
        for (const std::string& text : texts) {
            const std::vector<unsigned char> scrambled =
                scrambleAddress(text, static_cast<unsigned char>(key));
            // Scrambling keeps the length and changes each non-empty text here; the empty text
            // must round-trip to empty.
            ASSERT_EQ(scrambled.size(), text.size());
            if (!text.empty()) {
                EXPECT_NE(std::string(scrambled.begin(), scrambled.end()), text);
            }
            EXPECT_EQ(unscrambleAddress(scrambled, static_cast<unsigned char>(key)), text)
                << "key " << key << ", text '" << text << "'";
        }
    }
}

TEST(LauncherSettings, BuiltInServersAreTheConfiguredAddressesInOrder) {
    // Order matters: the list must hold server 1, then server 2, and nothing else.
    EXPECT_EQ(builtInServers(),
              (std::vector<std::string>{LAUNCHER_TEST_SERVER_1, LAUNCHER_TEST_SERVER_2}));
}

TEST(LauncherSettings, PlainAddressesDoNotAppearInTheLibrary) {
    std::ifstream archive(LAUNCHER_TEST_SETTINGS_ARCHIVE, std::ios::binary);
    ASSERT_TRUE(archive.is_open()) << LAUNCHER_TEST_SETTINGS_ARCHIVE;
    const std::string bytes{std::istreambuf_iterator<char>(archive),
                            std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 0u);
    // The build settings that are not hidden are there, which shows the scan
    // reads the right bytes.
    EXPECT_NE(bytes.find(std::string(LauncherSettings::defaultWebSite)), std::string::npos);
    // No configured server address may appear in the archive bytes in plain form.
    for (const char* address : {LAUNCHER_TEST_SERVER_1, LAUNCHER_TEST_SERVER_2}) {
        EXPECT_EQ(bytes.find(address), std::string::npos)
            << "the plain address " << address << " is in " << LAUNCHER_TEST_SETTINGS_ARCHIVE;
    }
}

}  // namespace
