/*
 * Tests the command-line handling of the four kestrel commands, run in-process. A refused line
 * gives the usage exit code, exact standard error text and no standard output. --help prints a
 * filled-in usage and exits 0. The whole-number and byte-rate parsers accept only the forms
 * listed. runNamed picks the command by name, with sync as the fallback for any other name, and
 * wraps it for runCommand, which captures the console streams.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/launcher_settings.hpp"
#include "support/tool_fixture.hpp"
#include "tools/command_line.hpp"

namespace {

namespace fs = std::filesystem;

// Any name not matched below falls through to sync, so a misspelled case name would quietly test
// sync.
int runNamed(const std::string& name, std::span<const std::string> arguments, Console& console) {
    if (name == "publish") {
        return publishCommand(arguments, console);
    }
    if (name == "keygen") {
        return keygenCommand(arguments, console);
    }
    if (name == "serve") {
        return serveCommand(arguments, console, {{}, [] { return true; }});
    }
    return syncCommand(arguments, console);
}

// Adapts the dispatcher to the command shape runCommand expects; the runs get empty input that is
// not a terminal.
CommandOutput runNamed(const std::string& name, const std::vector<std::string>& arguments) {
    return runCommand([&](std::span<const std::string> args,
                          Console& console) { return runNamed(name, args, console); },
                      arguments);
}

// A refused command line does nothing and says exactly why on standard
// error; a line that lacks or misnames an option also points to --help.
TEST(CommandUsageTest, BadCommandLinesSayWhyAndExitWithTheUsageCode) {
    TemporaryFolder folder;
    // tree names an existing folder, so the serve rows that give it are refused only on their
    // --port values.
    const std::string tree = folder.path().string();
    // game lies inside the temporary folder but is never created; the check after the loop asserts
    // that no refused sync made it.
    const std::string game = (folder.path() / "DayZ").string();
    struct Case {
        const char* command;
        std::vector<std::string> arguments;
        std::string err;
    };
    // The --help pointer line appears only for unknown options, missing option values or a wrong
    // count of arguments; rejected values and stray arguments give a single line.
    const std::vector<Case> cases = {
        {"publish",
         {"--colour", "red"},
         "kestrel publish: unknown option '--colour'\n(kestrel publish --help shows the "
         "options)\n"},
        {"publish", {"stray"}, "kestrel publish: unexpected argument 'stray'\n"},
        {"publish",
         {"--launcher", "l", "--out", "t"},
         "kestrel publish: --game is required\n(kestrel publish --help shows the options)\n"},
        {"publish",
         {"--game", "g", "--launcher", "l", "--out", "t", "--release", "2"},
         "kestrel publish: --release only goes with --signing-key\n"},
        {"publish",
         {"--game", "g", "--launcher", "l", "--out", "t", "--signing-key", "k", "--expires", "0"},
         "kestrel publish: --expires takes a number of days from 1 to 36500, not '0'\n"},
        {"keygen",
         {},
         "kestrel keygen: give exactly one KEYFILE\n(kestrel keygen --help shows the options)\n"},
        {"keygen",
         {"--force", "k"},
         "kestrel keygen: unknown option '--force'\n(kestrel keygen --help shows the options)\n"},
        {"serve",
         {},
         "kestrel serve: give exactly one folder to serve\n(kestrel serve --help shows the "
         "options)\n"},
        {"serve",
         {tree, "--port", "65536"},
         "kestrel serve: '65536' is not a port number (0 to 65535)\n"},
        {"serve",
         {tree, "--port", "-1"},
         "kestrel serve: '-1' is not a port number (0 to 65535)\n"},
        {"sync",
         {"--game"},
         "kestrel sync: option '--game' needs a value\n(kestrel sync --help shows the options)\n"},
        {"sync", {"--game", game, "extra"}, "kestrel sync: unexpected argument 'extra'\n"},
        {"sync",
         {"--game", game, "--on-report", "maybe"},
         "kestrel sync: --on-report takes ask, continue or stop, not 'maybe'\n"},
        {"sync",
         {"--game", game, "--limit-rate", "2X"},
         "kestrel sync: --limit-rate takes bytes per second as a number, optionally followed by "
         "K, M or G (500K, 2M), not '2X'\n"},
        {"sync",
         {"--game", game, "--connections", "4", "--patch-server", "ftp://example.org"},
         "kestrel sync: the update server 'ftp://example.org' is not an http:// or https:// "
         "address\n"},
    };
    for (const Case& row : cases) {
        // The trace joins the command and its last argument, for example "serve -1", so failing
        // rows can be told apart.
        SCOPED_TRACE(std::string(row.command) + " " +
                     (row.arguments.empty() ? "" : row.arguments.back()));
        const CommandOutput result = runNamed(row.command, row.arguments);
        EXPECT_EQ(result.exitCode, exitBadUsage);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(fs::exists(game)) << "a refused sync made the game folder";
}

// Each help names its command, and the defaults it shows from the build
// and the options are filled in.
TEST(CommandUsageTest, HelpShowsTheDefaults) {
    struct Case {
        const char* command;
        std::vector<std::string> shown;
    };
    // The sync row builds its expected text from the LauncherSettings limits, so the help must
    // print the values compiled into the build.
    const std::vector<Case> cases = {
        {"publish", {"Usage: kestrel publish --game DIR"}},
        {"keygen", {"Usage: kestrel keygen KEYFILE"}},
        {"serve",
         {"Usage: kestrel serve TREE [--port 8787] [--bind 127.0.0.1]\n", "(default 8787; ",
          "(default 127.0.0.1, "}},
        {"sync",
         {"Usage: kestrel sync --game DIR",
          "from 1 to " + std::to_string(LauncherSettings::maxDownloadConnections) +
              " (default: the build's, " + std::to_string(LauncherSettings::downloadConnections) +
              ");\n"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.command);
        const CommandOutput result = runNamed(row.command, {"--help"});
        EXPECT_EQ(result.exitCode, exitDone);
        EXPECT_EQ(result.err, "");
        // Any '@' counts as a leftover placeholder, so help text must never contain that
        // character.
        EXPECT_EQ(result.out.find('@'), std::string::npos) << "a placeholder is left:\n"
                                                           << result.out;
        for (const std::string& text : row.shown) {
            EXPECT_NE(result.out.find(text), std::string::npos)
                << "expected \"" << text << "\" in:\n"
                << result.out;
        }
    }
}

TEST(CommandLineTest, WholeNumbersAreDigitsWithinTheBounds) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    // The bounds 1 to 64 are inclusive and leading zeros are allowed ("007" gives 7). A sign, a
    // blank before or after, trailing letters, empty text or 18446744073709551616 (2^64, one past
    // the largest uint64) all give nullopt.
    const Case cases[] = {
        {"1", 1},
        {"64", 64},
        {"007", 7},
        {"0", std::nullopt},
        {"65", std::nullopt},
        {"", std::nullopt},
        {"+4", std::nullopt},
        {"-4", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"4x", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(wholeNumberOf(row.text, 1, 64), row.expected) << "for \"" << row.text << "\"";
    }
}

TEST(CommandLineTest, ByteRatesAreWrittenAsForCurl) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    // K, M and G multiply by 1024, 1024² and 1024³, and "500k" and "500K" both give 512000. Zero,
    // a bare suffix, fractions, extra letters, a sign and 17179869184G (2^34 times 2^30, which
    // overflows 64 bits) are all refused.
    const Case cases[] = {
        {"1", 1},
        {"500K", 500 * 1024},
        {"500k", 500 * 1024},
        {"2M", 2 << 20},
        {"1G", 1ULL << 30},
        {"0", std::nullopt},
        {"0M", std::nullopt},
        {"M", std::nullopt},
        {"", std::nullopt},
        {"1.5M", std::nullopt},
        {"2MB", std::nullopt},
        {"-1K", std::nullopt},
        {"17179869184G", std::nullopt},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(byteRateOf(row.text), row.expected) << "for \"" << row.text << "\"";
    }
}

}  // namespace
