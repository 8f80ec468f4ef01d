/*
 * Tests what the launcher shows while files download. FilesInFlight updates the Patcher's current
 * file name, that file's bytes and the phase's bytes to go as transfers are shown, advance and
 * end. takeSnapshot reads the Patcher, and RunProgressModel turns each snapshot and its time into
 * a shown line with speeds and seconds left. Once the status has left downloading, it gives a
 * single closing line instead. Further tests cover the phase texts and how SpeedMeter measures
 * over a window.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "patcher/current_file_progress.hpp"
#include "patcher/patcher.hpp"
#include "patcher/run_progress.hpp"

namespace {

// Binary units, which the texts show as MiB and GiB.
constexpr std::uint64_t MiB = 1'048'576;
constexpr std::uint64_t KiB = 1'024;

// A download phase as the download drives it: files shown as their transfers
// begin, their bytes as they arrive (counted in phaseBytes too), ended as
// their transfers end.
struct Download {
    Patcher patcher;
    // Built from patcher, which is declared first and so exists when files is made.
    FilesInFlight files{patcher};
    std::map<std::string, FilesInFlight::Ticket> tickets;
    // The bytes of each file so far, since setDone takes a file's running total rather than the
    // new bytes.
    std::map<std::string, std::uint64_t> done;

    void start(const std::string& name, std::uint64_t size) {
        // Taking the file's size out of the waiting bytes before showing it keeps the phase's
        // bytes to go the same: the waiting bytes plus each shown file's rest.
        files.leaveWaiting(size);
        tickets[name] = files.show(name, size, 0);
        done[name] = 0;
    }
    void arrive(const std::string& name, std::uint64_t bytes) {
        done[name] += bytes;
        patcher.phaseBytes += bytes;
        files.setDone(tickets[name], done[name]);
    }
    void finish(const std::string& name) {
        files.end(tickets[name]);
        ++patcher.filesDone;
    }
};

struct Expected {
    std::string caption;
    std::uint64_t fileDone;
    std::uint64_t fileTotal;
    std::optional<double> fileSpeed;
    std::uint64_t filesDone;
    std::uint64_t phaseDone;
    std::uint64_t phaseTotal;
    std::optional<std::uint64_t> secondsLeft;
};

void expectShows(const RunProgress& progress, const Expected& expected, const std::string& step) {
    EXPECT_EQ(progress.caption, expected.caption) << step;
    EXPECT_EQ(progress.fileDone, expected.fileDone) << step;
    EXPECT_EQ(progress.fileTotal, expected.fileTotal) << step;
    EXPECT_EQ(progress.fileBytesPerSecond, expected.fileSpeed) << step;
    EXPECT_EQ(progress.filesDone, expected.filesDone) << step;
    EXPECT_EQ(progress.filesTotal, 4u) << step;
    // An ASSERT here leaves only this helper, so the caller's loop goes on to the next step.
    ASSERT_TRUE(progress.phase) << step;
    EXPECT_EQ(progress.phase->done, expected.phaseDone) << step;
    EXPECT_EQ(progress.phase->total, expected.phaseTotal) << step;
    EXPECT_EQ(progress.phase->secondsLeft, expected.secondsLeft) << step;
}

// Four files, three at once: the last started finishes first while a large
// one goes on; the display keeps naming a file in flight, the bytes done and
// to go add up to the same total, and the line that closes the phase counts
// every file.
TEST(RunProgress, SeveralFilesInFlight) {
    Download download;
    Patcher& patcher = download.patcher;
    patcher.filesTotal = 4;
    // The status is still DownloadingFiles, so the model shows lines rather than closing the
    // phase.
    patcher.status = UpdateStatus::DownloadingFiles;
    patcher.statusMessage.set("");
    // The sum of the four files' sizes; expect takes it all as waiting before any file starts.
    const std::uint64_t total = 20 * MiB + 1 * KiB + 2 * KiB + 4 * MiB;
    download.files.expect(total);
    RunProgressModel model;

    const struct {
        const char* name;
        std::function<void(Download&)> act;
        std::int64_t now;
        Expected expected;
    } steps[] = {
        {"three files start; the first one is named",
         [](Download& d) {
             d.start("addons\\big.pbo", 20 * MiB);
             d.start("keys\\a.bikey", 1 * KiB);
             d.start("keys\\b.bikey", 2 * KiB);
         },
         0,
         {"Downloading: big.pbo", 0, 20 * MiB, std::nullopt, 0, 0, total, std::nullopt}},
        {"the small ones, the last started first, are done; the large one is still named",
         [](Download& d) {
             d.arrive("keys\\b.bikey", 2 * KiB);
             d.finish("keys\\b.bikey");
             d.arrive("keys\\a.bikey", 1 * KiB);
             d.finish("keys\\a.bikey");
             d.arrive("addons\\big.pbo", 2 * MiB);
         },
         1000,
         // 22 MiB to go at 2 MiB + 3 KiB a second.
         {"Downloading: big.pbo", 2 * MiB, 20 * MiB, 2.0 * MiB, 2, 2 * MiB + 3 * KiB, total, 11}},
        {"a fourth file starts and ends; the large one keeps the name",
         [](Download& d) {
             d.start("addons\\c.pbo", 4 * MiB);
             d.arrive("addons\\c.pbo", 4 * MiB);
             d.finish("addons\\c.pbo");
             d.arrive("addons\\big.pbo", 2 * MiB);
         },
         2000,
         // 16 MiB to go at 6 MiB a second.
         {"Downloading: big.pbo", 4 * MiB, 20 * MiB, 2.0 * MiB, 3, 8 * MiB + 3 * KiB, total, 3}},
        {"the large one runs alone",
         [](Download& d) { d.arrive("addons\\big.pbo", 8 * MiB); },
         3000,
         {"Downloading: big.pbo", 12 * MiB, 20 * MiB, 8.0 * MiB, 3, 16 * MiB + 3 * KiB, total, 1}},
    };
    for (const auto& step : steps) {
        // Each step acts, then gives the model a snapshot at the step's time. Speeds come from the
        // change between samples: the phase going from 2 MiB + 3 KiB at 1000 ms to 8 MiB + 3 KiB
        // at 2000 ms gives 6 MiB a second.
        step.act(download);
        const ProgressStep shown =
            model.update(takeSnapshot(patcher), std::chrono::milliseconds(step.now));
        EXPECT_FALSE(shown.closed) << step.name;
        ASSERT_TRUE(shown.shown) << step.name;
        expectShows(*shown.shown, step.expected, step.name);
    }

    // The last bytes arrive between two samples, and the outcome follows.
    download.arrive("addons\\big.pbo", 8 * MiB);
    download.finish("addons\\big.pbo");
    // Setting the outcome makes the next update close the phase instead of showing a line.
    patcher.status = UpdateStatus::Finished;
    patcher.statusMessage.set(std::string(filesUpdatedMessage));
    const ProgressStep last = model.update(takeSnapshot(patcher), std::chrono::milliseconds(3050));
    EXPECT_FALSE(last.shown) << "the outcome stands instead";
    ASSERT_TRUE(last.closed);
    // The closing line shows the whole total done and 0 seconds left, and still shows the file
    // speed of 8 MiB a second measured before.
    expectShows(*last.closed,
                {"Downloading: big.pbo", 20 * MiB, 20 * MiB, 8.0 * MiB, 4, total, total, 0},
                "the line that closes the phase");
    EXPECT_EQ(fileCountText(*last.closed), "File 4 of 4");
    EXPECT_FALSE(model.update(takeSnapshot(patcher), std::chrono::milliseconds(3100)).closed)
        << "a phase closes once";
}

// Once the file named ends, the one with the most bytes to go is named; a
// file shown again (its next attempt) counts its bytes to go afresh.
TEST(RunProgress, TheFileWithTheMostToGoTakesOver) {
    Patcher patcher;
    FilesInFlight files(patcher);
    // expect(40) then leaveWaiting(30) leaves 10 bytes waiting; x, y and z are shown with 0, 2 and
    // 5 bytes already done.
    files.expect(40);
    files.leaveWaiting(30);
    const auto x = files.show("x.pbo", 10, 0);
    const auto y = files.show("y.pbo", 10, 2);
    const auto z = files.show("z.pbo", 10, 5);
    files.setDone(x, 9);
    EXPECT_EQ(patcher.currentFile.get(), "x.pbo");
    EXPECT_EQ(patcher.fileBytesDone.load(), 9u);
    // The 10 waiting bytes, plus x's 1 left, y's 8 and z's 5.
    EXPECT_EQ(patcher.phaseBytesToGo.load(), 10u + 1 + 8 + 5);

    files.end(x);
    EXPECT_EQ(patcher.currentFile.get(), "y.pbo") << "8 to go against z's 5";
    EXPECT_EQ(patcher.fileBytesDone.load(), 2u);
    EXPECT_EQ(patcher.fileBytesTotal.load(), 10u);
    EXPECT_EQ(patcher.phaseBytesToGo.load(), 10u + 8 + 5);

    files.end(y);  // failed: its next attempt resumes from 6
    EXPECT_EQ(patcher.currentFile.get(), "z.pbo");
    // The same file is shown again with a new ticket; its rest is now 10 - 6 = 4.
    const auto again = files.show("y.pbo", 10, 6);
    EXPECT_EQ(patcher.currentFile.get(), "z.pbo") << "the file named keeps the name";
    EXPECT_EQ(patcher.phaseBytesToGo.load(), 10u + 5 + 4);

    files.end(z);
    files.end(again);
    // Ending z left again as the only file, so it took the name; ending it leaves y.pbo named.
    EXPECT_EQ(patcher.currentFile.get(), "y.pbo") << "the last named stays once none is left";
    EXPECT_EQ(patcher.phaseBytesToGo.load(), 10u);
    files.setDone(z, 1);
    EXPECT_EQ(patcher.fileBytesDone.load(), 6u) << "an ended file changes nothing";
}

TEST(RunProgress, Texts) {
    const struct {
        PhaseBytes phase;
        const char* expected;
    } cases[] = {
        {{0, 24 * MiB, std::nullopt, std::nullopt}, "0 B of 24.0 MiB"},
        {{12 * MiB, 24 * MiB, 2.0 * MiB, 6}, "12.0 MiB of 24.0 MiB (2.00 MB/s), 6 s left"},
        {{1 * MiB, 3 * 1024 * MiB, 0.5 * MiB, 185},
         "1.0 MiB of 3.00 GiB (0.50 MB/s), 3 min 05 s left"},
        {{1 * MiB, 30 * 1024 * MiB, 2.0 * MiB, 7620},
         "1.0 MiB of 30.00 GiB (2.00 MB/s), 2 h 07 min left"},
    };
    // With no speed or time left, only the bytes are shown. 185 s reads 3 min 05 s and 7620 s
    // reads 2 h 07 min, the seconds dropped once hours show.
    for (const auto& row : cases) {
        EXPECT_EQ(phaseText(row.phase), row.expected);
    }
}

TEST(RunProgress, SpeedIsMeasuredOverAWindow) {
    SpeedMeter meter(std::chrono::milliseconds(500));
    // The window is 500 ms, so at 200 ms too little time has passed for a speed.
    meter.sample(0, std::chrono::milliseconds(0));
    meter.sample(1'000'000, std::chrono::milliseconds(200));
    EXPECT_FALSE(meter.bytesPerSecond()) << "a speed before the window passed";
    meter.sample(2'097'152, std::chrono::milliseconds(1000));
    ASSERT_TRUE(meter.bytesPerSecond());
    // 2,097,152 bytes over the 1000 ms since the sample at 0 give exactly 2,097,152 a second.
    EXPECT_DOUBLE_EQ(*meter.bytesPerSecond(), 2'097'152.0);
    meter.sample(1'000, std::chrono::milliseconds(1600));
    // A count lower than the one before is taken as a restarted counter: the speed stays as it
    // was, and measuring starts again from that sample.
    EXPECT_DOUBLE_EQ(*meter.bytesPerSecond(), 2'097'152.0) << "a restarted counter starts over";
    meter.sample(1'000 + (std::uint64_t{1} << 33), std::chrono::milliseconds(2600));
    // 2^33 bytes in one second, beyond 32 bits, is measured in full from the restart at 1,000.
    EXPECT_DOUBLE_EQ(*meter.bytesPerSecond(), static_cast<double>(std::uint64_t{1} << 33));
}

}  // namespace
