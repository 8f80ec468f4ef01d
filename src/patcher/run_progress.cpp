/*
 * Turns successive Patcher snapshots into what a progress display shows. RunProgressModel::update
 * compares each snapshot with the progress it showed last: a new status, or a status message
 * taking the caption's place, closes that progress once countToTheEnd has brought its counters up
 * to the snapshot, and restarts both SpeedMeters. The file's meter also restarts when another file
 * is named. The functions after it format bytes, speeds, durations and file counts from a
 * RunProgress.
 */
#include "patcher/run_progress.hpp"

#include <cmath>
#include <cstdio>

namespace {

constexpr double bytesPerMegabyte = 1'048'576.0;

// The counters of the snapshot when they still count the phase of `last`:
// a new phase starts them again from zero before its status shows.
void countToTheEnd(RunProgress& last, const PatcherSnapshot& snapshot) {
    // Files are counted on only while the total is unchanged and the count has not fallen, the
    // signs that the counters still belong to the old phase.
    if (snapshot.filesTotal == last.filesTotal && snapshot.filesDone >= last.filesDone) {
        last.filesDone = snapshot.filesDone;
    }
    // When every file was done, the named file is shown complete too: with 6 of 6 files, fileDone
    // becomes fileTotal.
    if (last.countsFiles && last.filesTotal > 0 && last.filesDone == last.filesTotal) {
        last.fileDone = last.fileTotal;
    }
    if (last.phase && snapshot.phaseBytes >= last.phase->done) {
        last.phase->done = snapshot.phaseBytes;
        last.phase->total = snapshot.phaseBytes + snapshot.phaseBytesToGo;
        if (snapshot.phaseBytesToGo == 0) {
            last.phase->secondsLeft = 0;
        }
    }
}

}  // namespace

void SpeedMeter::restart() {
    lastTime_.reset();
    lastBytes_ = 0;
    speed_.reset();
}

// The first sample, or a count lower than the last one, only sets the starting point. A speed
// needs at least a window: 3,000,000 bytes more after 1,500 ms gives 3,000,000 × 1000 / 1500 =
// 2,000,000 bytes per second; samples within a shorter gap keep the old speed and the old starting
// point.
void SpeedMeter::sample(std::uint64_t bytes, std::chrono::milliseconds now) {
    if (!lastTime_ || bytes < lastBytes_) {
        lastTime_ = now;
        lastBytes_ = bytes;
        return;
    }
    const auto elapsed = now - *lastTime_;
    if (elapsed < window_ || elapsed.count() <= 0) {
        return;
    }
    speed_ =
        static_cast<double>(bytes - lastBytes_) * 1000.0 / static_cast<double>(elapsed.count());
    lastTime_ = now;
    lastBytes_ = bytes;
}

ProgressStep RunProgressModel::update(const PatcherSnapshot& snapshot,
                                      std::chrono::milliseconds now) {
    ProgressStep step;
    // A status message stands in place of the progress; the caption is then left empty.
    std::string caption = snapshot.statusMessage.empty()
                              ? progressCaption(snapshot.status, snapshot.currentFile)
                              : std::string();
    // The last progress is moved out and cleared here, so closed is handed out once per phase.
    if (last_ && (caption.empty() || snapshot.status != last_->status)) {
        countToTheEnd(*last_, snapshot);
        step.closed = std::move(last_);
        last_.reset();
        phaseSpeed_.restart();
        fileSpeed_.restart();
        fileNamed_.clear();
    }
    if (caption.empty()) {
        return step;
    }
    // A new name restarts the file's meter, so one file's bytes are never measured against
    // another's.
    if (snapshot.currentFile != fileNamed_) {
        fileNamed_ = snapshot.currentFile;
        fileSpeed_.restart();
    }
    fileSpeed_.sample(snapshot.fileBytesDone, now);
    phaseSpeed_.sample(snapshot.phaseBytes, now);

    RunProgress progress;
    progress.status = snapshot.status;
    progress.caption = std::move(caption);
    progress.fileDone = snapshot.fileBytesDone;
    progress.fileTotal = snapshot.fileBytesTotal;
    // Checking reads the disk: its speed is no download's.
    if (snapshot.status != UpdateStatus::CheckingFiles) {
        progress.fileBytesPerSecond = fileSpeed_.bytesPerSecond();
    }
    progress.countsFiles = snapshot.status != UpdateStatus::UpdatingLauncher;
    progress.filesDone = snapshot.filesDone;
    progress.filesTotal = snapshot.filesTotal;
    if (snapshot.status == UpdateStatus::DownloadingFiles) {
        PhaseBytes phase;
        phase.done = snapshot.phaseBytes;
        phase.total = snapshot.phaseBytes + snapshot.phaseBytesToGo;
        phase.bytesPerSecond = phaseSpeed_.bytesPerSecond();
        if (snapshot.phaseBytesToGo == 0) {
            phase.secondsLeft = 0;
        } else if (phase.bytesPerSecond && *phase.bytesPerSecond > 0) {
            phase.secondsLeft = static_cast<std::uint64_t>(
                std::ceil(static_cast<double>(snapshot.phaseBytesToGo) / *phase.bytesPerSecond));
        }
        progress.phase = phase;
    }
    last_ = progress;
    step.shown = std::move(progress);
    return step;
}

// The largest unit of 1024 that fits is used: 1,572,864 bytes gives "1.5 MiB", 831,488 gives "812
// KiB". Below 1 KiB the count fits in unsigned.
std::string byteText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= (1u << 30)) {
        std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1u << 30));
    } else if (bytes >= (1u << 20)) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    } else if (bytes >= (1u << 10)) {
        std::snprintf(text, sizeof text, "%.0f KiB", static_cast<double>(bytes) / (1u << 10));
    } else {
        std::snprintf(text, sizeof text, "%u B", static_cast<unsigned>(bytes));
    }
    return text;
}

std::string speedText(double bytesPerSecond) {
    char text[48];
    std::snprintf(text, sizeof text, " (%.2f MB/s)", bytesPerSecond / bytesPerMegabyte);
    return text;
}

// From an hour on the seconds are dropped: 7,620 s gives "2 h 07 min", 185 s gives "3 min 05 s".
std::string durationText(std::uint64_t seconds) {
    char text[48];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%u s", static_cast<unsigned>(seconds));
    } else if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%u min %02u s", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu h %02u min",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned>(seconds % 3600 / 60));
    }
    return text;
}

std::string phaseText(const PhaseBytes& phase) {
    std::string text = byteText(phase.done) + " of " + byteText(phase.total);
    if (phase.bytesPerSecond) {
        text += speedText(*phase.bytesPerSecond);
    }
    if (phase.secondsLeft) {
        text += ", " + durationText(*phase.secondsLeft) + " left";
    }
    return text;
}

std::string captionWithSpeed(const RunProgress& progress) {
    if (!progress.fileBytesPerSecond) {
        return progress.caption;
    }
    return progress.caption + speedText(*progress.fileBytesPerSecond);
}

std::string fileCountText(const RunProgress& progress) {
    return "File " + std::to_string(progress.filesDone) + " of " +
           std::to_string(progress.filesTotal);
}

std::string filesAndBytesText(const RunProgress& progress) {
    std::string text = fileCountText(progress);
    if (progress.phase) {
        text += " | " + phaseText(*progress.phase);
    }
    return text;
}
