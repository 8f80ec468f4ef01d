#include "play/progress_display.hpp"

#include <cstddef>
#include <cstdio>

namespace {

constexpr std::int64_t speedSamplePeriod = 500;
constexpr double megabytesPerMillisecondByte = 0.00095367431640625;  // 1000 / 2^20
}  // namespace

void sampleSpeed(SpeedSample& sample, std::uint64_t phaseBytes, std::int64_t nowMilliseconds) {
    const std::int64_t elapsed = nowMilliseconds - sample.lastTime;
    if (elapsed <= speedSamplePeriod) {
        return;
    }
    sample.lastTime = nowMilliseconds;
    if (phaseBytes > sample.lastBytes) {
        const std::uint64_t gained = phaseBytes - sample.lastBytes;
        sample.downloadSpeed = static_cast<double>(gained) * megabytesPerMillisecondByte /
                               static_cast<double>(elapsed);
    }
    sample.lastBytes = phaseBytes;
}

std::string speedText(double megabytesPerSecond) {
    char buffer[255];
    std::snprintf(buffer, sizeof buffer, " (%.2f MB/s)", megabytesPerSecond);
    return buffer;
}

ProgressRepaint updateProgressDisplay(ProgressDisplay& display, const PatcherSnapshot& snapshot,
                                      std::int64_t nowMilliseconds) {
    ProgressRepaint repaint;
    if (!snapshot.statusMessage.empty()) {
        if (display.statusText != snapshot.statusMessage) {
            display.upperBar.visible = false;
            display.lowerBar.visible = false;
            display.statusText = snapshot.statusMessage;
            repaint.panel = true;
        }
        return repaint;
    }

    if (!display.statusText.empty()) {
        repaint.panel = true;
        display.statusText.clear();
    }
    display.upperBar.visible = true;
    const bool updatingLauncher = snapshot.status == UpdateStatus::UpdatingLauncher;
    const std::string messageLine = updatingLauncher ? snapshot.launcherHeadline : std::string{};
    if (display.upperBarInLowerPlace != updatingLauncher ||
        display.lowerBar.visible == updatingLauncher ||
        display.messageLineShown != updatingLauncher || display.messageLine != messageLine) {
        repaint.panel = true;
    }
    display.upperBarInLowerPlace = updatingLauncher;
    display.lowerBar.visible = !updatingLauncher;
    display.messageLineShown = updatingLauncher;
    display.messageLine = messageLine;

    BarDisplay& upper = display.upperBar;
    if (snapshot.fileBytesDone != upper.current || snapshot.fileBytesTotal != upper.total) {
        sampleSpeed(display.speed, snapshot.phaseBytes, nowMilliseconds);
        const std::string label = progressCaption(snapshot.status, snapshot.currentFile);
        // Other statuses never empty the message; should one do so, the label
        // stays as it was rather than growing a second speed.
        if (!label.empty()) {
            upper.label = label + speedText(display.speed.downloadSpeed);
        }
        upper.current = snapshot.fileBytesDone;
        upper.total = snapshot.fileBytesTotal;
        repaint.upperBar = true;
    }

    BarDisplay& lower = display.lowerBar;
    if (snapshot.filesDone != lower.current || snapshot.filesTotal != lower.total) {
        lower.label = "File " + std::to_string(snapshot.filesDone) + " of " +
                      std::to_string(snapshot.filesTotal);
        lower.current = snapshot.filesDone;
        lower.total = snapshot.filesTotal;
        repaint.lowerBar = true;
    }
    return repaint;
}
