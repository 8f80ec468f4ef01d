/*
 * Exercises the text and layout step behind the patcher's progress panel. `shortFileName` shortens
 * paths for bar labels, and `updateProgressDisplay` folds each `PatcherSnapshot` into a
 * `ProgressDisplay`. It reports in a `ProgressRepaint` which of the panel, upper bar and lower bar
 * changed. `runSteps` keeps one display across a list of `Step`s, so each step is checked against
 * what the earlier steps left, and the repaint flags stay false when nothing visible moved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/progress_display.hpp"

namespace {

TEST(ProgressDisplay, ShortFileNames) {
    // Only the name after the last slash or backslash is kept, and past 25 characters only the
    // last 25 stay, behind "...": the 34-character case drops its first 9. Length counts
    // characters, not bytes: the 26-character name loses its leading two-byte character whole,
    // while 25 two-byte characters, 50 bytes, pass untouched.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"addons\\ai.pbo", "ai.pbo"},
        {"a/b/abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxy"},          // exactly 25
        {"abcdefghijklmnopqrstuvwxyz12345678", "...jklmnopqrstuvwxyz12345678"},  // 34
        {"dir\\\xC3\xA9"
         "abcdefghijklmnopqrstuvwxy",
         "...abcdefghijklmnopqrstuvwxy"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},  // 25 two-byte characters stay whole
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(shortFileName(path), expected) << "for " << path;
    }
}

// A snapshot that carries only a status and its message, with no file or byte counts.
PatcherSnapshot message(std::string text, UpdateStatus status) {
    PatcherSnapshot snapshot;
    snapshot.status = status;
    snapshot.statusMessage = std::move(text);
    return snapshot;
}

PatcherSnapshot progress(UpdateStatus status, std::string file, std::uint64_t bytes,
                         std::uint64_t size, std::uint64_t done, std::uint64_t total) {
    PatcherSnapshot snapshot;
    snapshot.status = status;
    snapshot.currentFile = std::move(file);
    snapshot.launcherHeadline = "Updating your launcher to v3.0.0.9";
    snapshot.fileBytesDone = bytes;
    snapshot.fileBytesTotal = size;
    snapshot.phaseBytes = bytes;  // one file at a time in these runs
    // Callers keep bytes at most size, or this unsigned subtraction wraps.
    snapshot.phaseBytesToGo = size - bytes;
    snapshot.filesDone = done;
    snapshot.filesTotal = total;
    return snapshot;
}

// One tick of a run each: what the panel shows afterwards and what it repaints.
struct Step {
    const char* name;
    PatcherSnapshot snapshot;
    // Milliseconds: ticks 1000 apart make the one second the speed is measured over.
    std::int64_t now;
    std::string statusText;
    BarDisplay upper;
    BarDisplay lower;
    bool messageLineShown;
    // Set when the single launcher bar is drawn where the lower bar normally sits.
    bool upperInLowerPlace;
    ProgressRepaint repaint;
};

// Makes a failed whole-bar comparison readable in the test output.
std::string describe(const BarDisplay& bar) {
    return "{'" + bar.label + "' " + std::to_string(bar.current) + "/" + std::to_string(bar.total) +
           (bar.visible ? " visible}" : " hidden}");
}

void runSteps(const std::vector<Step>& steps) {
    ProgressDisplay display;
    for (const Step& step : steps) {
        const ProgressRepaint repaint = updateProgressDisplay(display, step.snapshot, step.now);
        EXPECT_EQ(display.statusText, step.statusText) << step.name;
        EXPECT_EQ(display.upperBar, step.upper)
            << step.name << ": upper bar expected " << describe(step.upper) << ", got "
            << describe(display.upperBar);
        EXPECT_EQ(display.lowerBar, step.lower)
            << step.name << ": lower bar expected " << describe(step.lower) << ", got "
            << describe(display.lowerBar);
        EXPECT_EQ(display.messageLineShown, step.messageLineShown) << step.name;
        EXPECT_EQ(display.upperBarInLowerPlace, step.upperInLowerPlace) << step.name;
        EXPECT_EQ(repaint.panel, step.repaint.panel) << step.name << ": panel repaint";
        EXPECT_EQ(repaint.upperBar, step.repaint.upperBar) << step.name << ": upper bar repaint";
        EXPECT_EQ(repaint.lowerBar, step.repaint.lowerBar) << step.name << ": lower bar repaint";
    }
}

// A fresh display already counts the starting message as shown, so the first step repaints
// nothing. A repeated message or snapshot also repaints nothing, and a change of only the file
// count repaints only the lower bar.
TEST(ProgressDisplay, CheckAndDownloadRun) {
    using enum UpdateStatus;
    // Worked numbers for the download steps: 2,097,252 bytes shows as 2.0 MiB and 4,000,000 as 3.8
    // MiB, dividing by 1,048,576. On the next tick 1,048,576 more bytes arrive over 1000 ms, shown
    // as 1.00 MB/s, and the 854,172 bytes to go take about 0.81 s, shown as 1 s. The first
    // download tick has no earlier sample, so it shows no speed. The outcome message hides both
    // bars but keeps their labels and values, and repaints only the panel.
    runSteps({
        {"initial message already shown",
         message("Initializing...", Starting),
         100'000,
         "Initializing...",
         {},
         {},
         false,
         false,
         {}},
        {"new message",
         message("Checking for updates...", CheckingForUpdates),
         100'010,
         "Checking for updates...",
         {},
         {},
         false,
         false,
         {true, false, false}},
        {"same message again repaints nothing",
         message("Checking for updates...", CheckingForUpdates),
         100'020,
         "Checking for updates...",
         {},
         {},
         false,
         false,
         {}},
        {"check begins",
         progress(CheckingFiles, "addons\\ai.pbo", 100, 100, 0, 3),
         100'030,
         "",
         {"Checking: ai.pbo", 100, 100, true},
         {"File 0 of 3", 0, 3, true},
         false,
         false,
         {true, true, true}},
        {"nothing moved",
         progress(CheckingFiles, "addons\\ai.pbo", 100, 100, 0, 3),
         100'040,
         "",
         {"Checking: ai.pbo", 100, 100, true},
         {"File 0 of 3", 0, 3, true},
         false,
         false,
         {}},
        {"only the count moved",
         progress(CheckingFiles, "addons\\ai.pbo", 100, 100, 1, 3),
         100'050,
         "",
         {"Checking: ai.pbo", 100, 100, true},
         {"File 1 of 3", 1, 3, true},
         false,
         false,
         {false, false, true}},
        {"download begins: no speed yet",
         progress(DownloadingFiles, "data\\map.pbo", 2'097'252, 4'000'000, 0, 1),
         101'030,
         "",
         {"Downloading: map.pbo", 2'097'252, 4'000'000, true},
         {"File 0 of 1 | 2.0 MiB of 3.8 MiB", 2'097'252, 4'000'000, true},
         false,
         false,
         {false, true, true}},
        {"1 MiB more after 1 s: speeds and time left",
         progress(DownloadingFiles, "data\\map.pbo", 3'145'828, 4'000'000, 0, 1),
         102'030,
         "",
         {"Downloading: map.pbo (1.00 MB/s)", 3'145'828, 4'000'000, true},
         {"File 0 of 1 | 3.0 MiB of 3.8 MiB (1.00 MB/s), 1 s left", 3'145'828, 4'000'000, true},
         false,
         false,
         {false, true, true}},
        {"outcome message hides both bars",
         message("All files have been successfully updated!", Finished),
         101'100,
         "All files have been successfully updated!",
         {"Downloading: map.pbo (1.00 MB/s)", 3'145'828, 4'000'000, false},
         {"File 0 of 1 | 3.0 MiB of 3.8 MiB (1.00 MB/s), 1 s left", 3'145'828, 4'000'000, false},
         false,
         false,
         {true, false, false}},
    });
}

TEST(ProgressDisplay, LauncherUpdateUsesOneBarAndTheHeadline) {
    using enum UpdateStatus;
    ProgressDisplay display;
    updateProgressDisplay(display, message("Checking for updates...", CheckingForUpdates), 99'500);
    // During UpdatingLauncher only the upper bar shows, moved into the lower bar's place, and the
    // snapshot's launcherHeadline becomes the message line; the label uses the file name as given
    // and the bar's total is the file's byte size.
    const ProgressRepaint repaint = updateProgressDisplay(
        display, progress(UpdatingLauncher, "Launcher.exe", 10, 500, 0, 0), 100'000);
    EXPECT_TRUE(repaint.panel);
    EXPECT_TRUE(display.upperBar.visible);
    EXPECT_FALSE(display.lowerBar.visible);
    EXPECT_TRUE(display.upperBarInLowerPlace);
    EXPECT_TRUE(display.messageLineShown);
    EXPECT_EQ(display.messageLine, "Updating your launcher to v3.0.0.9");
    EXPECT_EQ(display.upperBar.label, "Downloading: Launcher.exe");
    EXPECT_EQ(display.upperBar.total, 500u);

    // Back to the two bars: the headline goes and the panel is repainted.
    const ProgressRepaint back =
        updateProgressDisplay(display, progress(CheckingFiles, "a.pbo", 10, 500, 0, 0), 100'010);
    EXPECT_TRUE(back.panel);
    EXPECT_FALSE(display.messageLineShown);
    // The headline text is cleared, not only hidden.
    EXPECT_EQ(display.messageLine, "");
    EXPECT_FALSE(display.upperBarInLowerPlace);
    EXPECT_TRUE(display.lowerBar.visible);
}

}  // namespace
