/*
 * Tests the hand-over of a downloaded launcher on a POSIX system. A shell script plays the new
 * launcher. A copy of /bin/sleep under the installed name plays an old launcher that is still
 * running. Each test builds its own folder with the installed and the downloaded launcher side by
 * side, calls handOver or replaceExecutable, and checks the installed file, that no staging copy
 * is left, and what the Recorder callbacks heard.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launcher/hand_over.hpp"
#include "platform/process.hpp"
#include "support/test_files.hpp"

namespace {

using namespace std::chrono_literals;

// The new launcher: records that it ran, where, and with which arguments.
const std::string newLauncher =
    "#!/bin/sh\n"
    "pwd > ran-in.txt\n"
    "echo \"arguments:$*\" > ran.tmp && mv ran.tmp ran.txt\n";

// Collects what handOver reports through the callbacks in the options it makes. The lambdas
// capture this, so a Recorder must outlive the handOver call that uses its options.
struct Recorder {
    std::vector<std::string> ended;
    std::vector<std::string> errors;

    HandOverOptions options(int retries, std::chrono::milliseconds wait) {
        return {retries, wait, [this](std::string_view name) { ended.emplace_back(name); },
                [this](std::string_view message) { errors.emplace_back(message); }};
    }
};

std::filesystem::path writeNewLauncher(const TemporaryFolder& folder) {
    const auto source = folder.path() / "latest_launcher.exe";
    writeFile(source, newLauncher);
    return source;
}

// Windows refuses to replace a read-only file; the hand-over clears the mark.
TEST(HandOver, AReadOnlyLauncherIsReplaced) {
    TemporaryFolder folder;
    const auto installed = folder.path() / "Launcher.exe";
    writeFile(installed, "old launcher");
    // Removing every write bit makes the installed file read-only.
    std::filesystem::permissions(installed,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const auto source = writeNewLauncher(folder);

    EXPECT_TRUE(replaceExecutable(source, installed));
    EXPECT_EQ(readFile(installed), newLauncher);
    // No staging copy is left beside the installed launcher.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Launcher.exe.new"));
}

TEST(HandOver, PutsItselfInPlaceAndStartsTheInstalledLauncher) {
    TemporaryFolder folder;
    const auto installed = folder.path() / "Launcher.exe";
    writeFile(installed, "old launcher");
    const auto source = writeNewLauncher(folder);

    Recorder recorder;
    EXPECT_EQ(handOver(source, folder.path(), recorder.options(20, 1ms)), HandOverResult::Started);

    EXPECT_EQ(readFile(installed), newLauncher);
    EXPECT_TRUE(std::filesystem::exists(source)) << "the downloaded launcher stays where it is";
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Launcher.exe.new"));
    // ASSERT, not EXPECT, because the checks below read files that the script writes. The script
    // writes ran-in.txt first and moves ran.txt into place last, so once ran.txt exists, both
    // files are complete.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder.path() / "ran.txt"); }))
        << "the installed launcher was not started";
    EXPECT_EQ(readFile(folder.path() / "ran.txt"), "arguments:\n") << "started with no argument";
    // The pwd output shows that the launcher was started with the given folder as its working
    // directory.
    EXPECT_EQ(readFile(folder.path() / "ran-in.txt"), folder.path().string() + "\n");
    EXPECT_TRUE(recorder.ended.empty()) << "nothing ran, nothing to end";
    EXPECT_TRUE(recorder.errors.empty());
}

TEST(HandOver, WaitsUntilTheOldLauncherNoLongerRuns) {
    TemporaryFolder folder;
    const auto installed = folder.path() / "Launcher.exe";
    // A running process with the installed launcher's name; runProgram starts it sleeping for one
    // second.
    std::filesystem::copy_file("/bin/sleep", installed);
    ASSERT_TRUE(runProgram(installed, {"1"}));
    const auto source = writeNewLauncher(folder);

    Recorder recorder;
    // Twenty retries 200 ms apart leave more time than the one second the old copy sleeps.
    EXPECT_EQ(handOver(source, folder.path(), recorder.options(20, 200ms)),
              HandOverResult::Started);
    EXPECT_FALSE(recorder.ended.empty()) << "the first attempt must find the old launcher running";
    for (const std::string& name : recorder.ended) {
        EXPECT_EQ(name, "Launcher.exe");
    }
    EXPECT_EQ(readFile(installed), newLauncher);
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(folder.path() / "ran.txt"); }));
}

TEST(HandOver, GivesUpAfterTheRetriesAndLeavesTheOldLauncher) {
    TemporaryFolder folder;
    const auto installed = folder.path() / "Launcher.exe";
    std::filesystem::copy_file("/bin/sleep", installed);
    // Two seconds of sleep outlast three retries 1 ms apart, so every attempt still finds the old
    // copy running.
    ASSERT_TRUE(runProgram(installed, {"2"}));
    const auto source = writeNewLauncher(folder);

    Recorder recorder;
    EXPECT_EQ(handOver(source, folder.path(), recorder.options(3, 1ms)),
              HandOverResult::NotReplaced);
    EXPECT_EQ(recorder.ended.size(), 3u) << "one ending per retry";
    // One error message in all, not one per retry.
    EXPECT_EQ(recorder.errors, std::vector<std::string>{std::string(handOverFailedMessage)});
    EXPECT_EQ(readFile(installed), readFile("/bin/sleep")) << "the installed launcher is untouched";
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Launcher.exe.new"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "ran.txt")) << "nothing was started";
}

}  // namespace
