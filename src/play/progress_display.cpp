#include "play/progress_display.hpp"

#include <chrono>

namespace {

// Gives the bar these texts and counters; true when that changed it.
bool change(BarDisplay& bar, const std::string& label, std::uint64_t current, std::uint64_t total) {
    if (bar.label == label && bar.current == current && bar.total == total) {
        return false;
    }
    bar.label = label;
    bar.current = current;
    bar.total = total;
    return true;
}

}  // namespace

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

    const ProgressStep step =
        display.model.update(snapshot, std::chrono::milliseconds(nowMilliseconds));
    if (!step.shown) {
        return repaint;  // another status that empties the message: the bars stay
    }
    const RunProgress& progress = *step.shown;
    repaint.upperBar =
        change(display.upperBar, captionWithSpeed(progress), progress.fileDone, progress.fileTotal);
    // While downloading, the bar and its percentage follow the bytes its
    // label counts: files differ too much in size for their count to tell.
    const std::uint64_t done = progress.phase ? progress.phase->done : progress.filesDone;
    const std::uint64_t total = progress.phase ? progress.phase->total : progress.filesTotal;
    repaint.lowerBar = change(display.lowerBar, filesAndBytesText(progress), done, total);
    return repaint;
}
