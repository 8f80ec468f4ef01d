#include <gtest/gtest.h>

#include "tools/command_line.hpp"
#include "tools/sync_display.hpp"

namespace {

TEST(SyncDisplayTest, ProgressLineFollowsThePatcher) {
    PatcherSnapshot checking;
    checking.status = UpdateStatus::CheckingFiles;
    checking.currentFile = "addons\\a_file_name_that_is_long_enough.pbo";
    checking.fileBytesDone = 1 << 20;
    checking.fileBytesTotal = 4 << 20;
    checking.filesDone = 2;
    checking.filesTotal = 9;

    PatcherSnapshot downloading = checking;
    downloading.status = UpdateStatus::DownloadingFiles;
    downloading.currentFile = "readme.txt";

    PatcherSnapshot launcher = downloading;
    launcher.status = UpdateStatus::UpdatingLauncher;

    PatcherSnapshot message = downloading;
    message.statusMessage = "Downloading latest patch info...";

    const struct {
        const char* name;
        PatcherSnapshot snapshot;
        std::optional<double> speed;
        std::size_t width;
        std::optional<std::string> expected;
    } cases[] = {
        {"check", checking, 3.0, std::string::npos,
         "Checking: ...e_that_is_long_enough.pbo [####------------] 25% | File 2 of 9 | 1.0 MiB of "
         "4.0 MiB"},
        {"download with speed", downloading, 1.5, std::string::npos,
         "Downloading: readme.txt (1.50 MB/s) [####------------] 25% | File 2 of 9 | 1.0 MiB of "
         "4.0 "
         "MiB"},
        {"download before a speed is known", downloading, std::nullopt, std::string::npos,
         "Downloading: readme.txt [####------------] 25% | File 2 of 9 | 1.0 MiB of 4.0 MiB"},
        {"launcher", launcher, std::nullopt, std::string::npos,
         "Downloading: Launcher.exe [####------------] 25% | 1.0 MiB of 4.0 MiB"},
        {"narrow terminal drops the last fields", downloading, 1.5, 79,
         "Downloading: readme.txt (1.50 MB/s) [####------------] 25% | File 2 of 9"},
        {"label stays however narrow", downloading, std::nullopt, 10, "Downloading: readme.txt"},
        {"message shown instead", message, 1.0, std::string::npos, std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(progressText(row.snapshot, row.speed, row.width), row.expected) << row.name;
    }
}

TEST(SyncDisplayTest, ShortFileNameKeepsTheLast25Characters) {
    EXPECT_EQ(shortFileName("data\\abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(shortFileName("data\\0123456789abcdefghijklmnopqrstuvwx"),
              "...9abcdefghijklmnopqrstuvwx");
}

TEST(SyncDisplayTest, SpeedIsMeasuredOverAWindow) {
    SpeedMeter meter(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::time_point{};
    meter.sample(0, start);
    meter.sample(1'000'000, start + std::chrono::milliseconds(200));
    EXPECT_FALSE(meter.speed()) << "a speed before the window passed";
    meter.sample(2'097'152, start + std::chrono::milliseconds(1000));
    ASSERT_TRUE(meter.speed());
    EXPECT_DOUBLE_EQ(*meter.speed(), 2.0);
}

TEST(CommandLineTest, OptionsValuesAndErrors) {
    const std::vector<OptionSpec> known = {{"server"}, {"full-check", false}};
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::vector<std::string>> servers;  // none: an error
        bool fullCheck;
        std::vector<std::string> positional;
    };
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
        ASSERT_EQ(parsed.has_value(), row.servers.has_value())
            << row.arguments.front() << ": " << error;
        if (!parsed) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(parsed->all("server"), *row.servers);
        EXPECT_EQ(parsed->has("full-check"), row.fullCheck);
        EXPECT_EQ(parsed->positional, row.positional);
    }
}

}  // namespace
