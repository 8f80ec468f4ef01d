/*
 * Checks three console helpers against tables of expected results. progressText renders a
 * RunProgress as one status line that fits a given width, shortFileName trims a path for that
 * line, and parseArguments splits an argument list into options and positional words using a list
 * of OptionSpec entries. Each table row runs in a loop, and its name or first argument is streamed
 * into the failure message so the failing row can be identified.
 */
#include <gtest/gtest.h>

#include "tools/command_line.hpp"
#include "tools/sync_display.hpp"

namespace {

TEST(SyncDisplayTest, ProgressLineFollowsTheModel) {
    // One MiB of four MiB gives 25%. Every row shows that figure in a 16-cell bar, four cells of
    // which are '#'.
    RunProgress checking;
    checking.status = UpdateStatus::CheckingFiles;
    checking.caption = "Checking: ...e_that_is_long_enough.pbo";
    checking.fileDone = 1 << 20;
    checking.fileTotal = 4 << 20;
    checking.countsFiles = true;
    checking.filesDone = 2;
    checking.filesTotal = 9;

    // The copy keeps the file bytes at 1 of 4 MiB, so the bar still reads 25% even though the
    // phase is at 12 of 24 MiB. The bar follows the current file, not the phase.
    RunProgress downloading = checking;
    downloading.status = UpdateStatus::DownloadingFiles;
    downloading.caption = "Downloading: readme.txt";
    // 1.5 × 1,048,576 bytes per second prints as "1.50 MB/s", so MB here counts 2^20 bytes.
    downloading.fileBytesPerSecond = 1.5 * 1'048'576;
    // Positional fields: 12 MiB done of 24 MiB at 4 MiB per second with 3 seconds left. These
    // match "12.0 MiB of 24.0 MiB (4.00 MB/s), 3 s left".
    downloading.phase = PhaseBytes{12 << 20, 24 << 20, 4.0 * 1'048'576, 3};

    RunProgress starting = downloading;
    // With neither speed nor time known, both speed brackets and the time left disappear, and zero
    // bytes prints as "0 B".
    starting.fileBytesPerSecond.reset();
    starting.phase = PhaseBytes{0, 24 << 20, std::nullopt, std::nullopt};

    RunProgress launcher = checking;
    launcher.status = UpdateStatus::UpdatingLauncher;
    launcher.caption = "Downloading: Launcher.exe";
    // filesDone and filesTotal are still set, but with countsFiles false the "File 2 of 9" field
    // is left out.
    launcher.countsFiles = false;

    const struct {
        const char* name;
        RunProgress progress;
        // npos means no limit. At 79 the line up to "File 2 of 9" is 72 characters, and the byte
        // field would take it past 79, so that field goes. At 10 the 23-character caption is kept
        // on its own anyway.
        std::size_t width;
        std::string expected;
    } cases[] = {
        {"check: the file's bytes", checking, std::string::npos,
         "Checking: ...e_that_is_long_enough.pbo [####------------] 25% | File 2 of 9 | 1.0 MiB of "
         "4.0 MiB"},
        {"download: the phase's bytes, speed and time left", downloading, std::string::npos,
         "Downloading: readme.txt (1.50 MB/s) [####------------] 25% | File 2 of 9 | 12.0 MiB of "
         "24.0 MiB (4.00 MB/s), 3 s left"},
        {"download before a speed is known", starting, std::string::npos,
         "Downloading: readme.txt [####------------] 25% | File 2 of 9 | 0 B of 24.0 MiB"},
        {"launcher", launcher, std::string::npos,
         "Downloading: Launcher.exe [####------------] 25% | 1.0 MiB of 4.0 MiB"},
        {"narrow terminal drops the last fields", downloading, 79,
         "Downloading: readme.txt (1.50 MB/s) [####------------] 25% | File 2 of 9"},
        {"label stays however narrow", starting, 10, "Downloading: readme.txt"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(progressText(row.progress, row.width), row.expected) << row.name;
    }
}

// The 25 characters after the backslash are kept whole. The second name has 34, so its last 25 are
// kept behind "...", giving 28 characters. The folder part is dropped in both cases.
TEST(SyncDisplayTest, ShortFileNameKeepsTheLast25Characters) {
    EXPECT_EQ(shortFileName("data\\abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(shortFileName("data\\0123456789abcdefghijklmnopqrstuvwx"),
              "...9abcdefghijklmnopqrstuvwx");
}

TEST(CommandLineTest, OptionsValuesAndErrors) {
    // The false marks full-check as a flag that takes no value, which is why "--full-check=yes"
    // fails. server takes a value.
    const std::vector<OptionSpec> known = {{"server"}, {"full-check", false}};
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::vector<std::string>> servers;  // none: an error
        bool fullCheck;
        std::vector<std::string> positional;
    };
    // A value can follow as the next argument or after '='. Repeated values collect in order.
    // After "--" everything is positional. A missing value, a value on a flag, an unknown option
    // and a single-dash option each fail.
    const std::vector<Case> cases = {
        {{"--server", "a", "--server=b", "tree"},
         std::vector<std::string>{"a", "b"},
         false,
         {"tree"}},
        {{"--full-check", "--", "--server"}, std::vector<std::string>{}, true, {"--server"}},
        {{"--server"}, std::nullopt, false, {}},
        {{"--full-check=yes"}, std::nullopt, false, {}},
        {{"--unknown"}, std::nullopt, false, {}},
        {{"-x"}, std::nullopt, false, {}},
    };
    for (const auto& row : cases) {
        std::string error;
        const auto parsed = parseArguments(row.arguments, known, error);
        // Every row has at least one argument, so front() is valid.
        ASSERT_EQ(parsed.has_value(), row.servers.has_value())
            << row.arguments.front() << ": " << error;
        if (!parsed) {
            // A failed parse must always come with a message.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(parsed->all("server"), *row.servers);
        EXPECT_EQ(parsed->has("full-check"), row.fullCheck);
        EXPECT_EQ(parsed->positional, row.positional);
    }
}

}  // namespace
