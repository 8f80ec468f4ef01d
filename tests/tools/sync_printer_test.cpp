#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "patcher/patcher.hpp"
#include "tools/sync_printer.hpp"

namespace {

struct PrintedRun {
    std::string text;
    std::vector<std::string> lines;
    std::chrono::milliseconds took{0};
};

// A download of three files sampled every 10 ms as the sync does, printed
// where no terminal is: two files are done on the way, the last one in the
// same instant as the outcome.
PrintedRun printDownload(std::chrono::milliseconds plainInterval) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err, false, false};
    const SyncOptions options;
    SyncDiagnostics diagnostics(options.verbosity);
    SyncPrinter printer(console, options, diagnostics, plainInterval);
    Patcher patcher;
    patcher.filesTotal = 3;
    patcher.currentFile.set("addons\\big.pbo");
    patcher.fileBytesTotal = 100'000;
    patcher.phaseBytesToGo = 300'000;
    patcher.status = UpdateStatus::DownloadingFiles;
    patcher.statusMessage.set("");
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 0; tick < 60; ++tick) {
        patcher.fileBytesDone = tick * 1'000;
        patcher.phaseBytes = tick * 2'000;
        patcher.phaseBytesToGo = 300'000 - tick * 2'000;
        if (tick == 20 || tick == 40) {
            ++patcher.filesDone;
        }
        printer.update(patcher);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    patcher.filesDone = 3;
    patcher.phaseBytes = 300'000;
    patcher.phaseBytesToGo = 0;
    patcher.status = UpdateStatus::Finished;
    patcher.statusMessage.set(std::string(filesUpdatedMessage));
    printer.finish(patcher);

    PrintedRun run;
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.text = out.str();
    std::istringstream lines(run.text);
    for (std::string line; std::getline(lines, line);) {
        run.lines.push_back(line);
    }
    return run;
}

// "File N of 3" of each progress line.
std::vector<std::string> fileCounts(const PrintedRun& run) {
    std::vector<std::string> counts;
    const std::regex count("File [0-9] of 3");
    for (const std::string& line : run.lines) {
        if (std::smatch match; std::regex_search(line, match, count)) {
            counts.push_back(match.str());
        }
    }
    return counts;
}

TEST(SyncPrinterTest, PlainLinesWhenNotATerminal) {
    // Far apart: the first line, one as each file is done, and the one that
    // closes the phase counting every file.
    const PrintedRun sparse = printDownload(std::chrono::seconds(60));
    EXPECT_EQ(sparse.text.find('\r'), std::string::npos) << sparse.text;
    EXPECT_EQ(fileCounts(sparse), (std::vector<std::string>{"File 0 of 3", "File 1 of 3",
                                                            "File 2 of 3", "File 3 of 3"}))
        << sparse.text;
    ASSERT_GE(sparse.lines.size(), 2u);
    EXPECT_EQ(sparse.lines.back(), filesUpdatedMessage);
    EXPECT_NE(sparse.lines[sparse.lines.size() - 2].find("File 3 of 3 | 293 KiB of 293 KiB"),
              std::string::npos)
        << "the closing line counts the phase's bytes to its end: " << sparse.text;

    // Every 100 ms over the run's 600 ms and more: a few lines, not one per sample.
    const PrintedRun periodic = printDownload(std::chrono::milliseconds(100));
    EXPECT_EQ(periodic.text.find('\r'), std::string::npos) << periodic.text;
    const std::size_t lines = fileCounts(periodic).size();
    EXPECT_GE(lines, 6u) << periodic.text;
    EXPECT_LE(lines, static_cast<std::size_t>(periodic.took.count() / 100) + 4) << periodic.text;
    EXPECT_EQ(fileCounts(periodic).back(), "File 3 of 3") << periodic.text;
}

}  // namespace
