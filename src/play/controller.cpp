#include "play/controller.hpp"

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace {

// A consumed click also drops the hover, so the widget shows its normal
// picture until the pointer moves again.
bool takeClick(ImageButton& button) {
    if (!button.clicked) {
        return false;
    }
    button.clicked = false;
    if (button.hovered) {
        button.hovered = false;
        button.invalidate();
    }
    return true;
}

void setDisabled(ImageButton& button, bool disabled) {
    if (button.disabled != disabled) {
        button.disabled = disabled;
        button.invalidate();
    }
}

// A bar's rectangle widened on both sides by a quarter of its height, where
// the marker's glow reaches.
Rectangle glowRectangle(const ProgressBar& bar) {
    const double quarter = (bar.bottom - bar.top) * 0.25;
    return Rectangle{static_cast<std::int32_t>(bar.left - quarter), bar.top,
                     static_cast<std::int32_t>(bar.right + quarter), bar.bottom};
}

void copyBar(const BarDisplay& from, ProgressBar& to) {
    to.label = from.label;
    to.current = from.current;
    to.total = from.total;
    to.visible = from.visible;
}

BarDisplay barDisplayOf(const ProgressBar& bar) {
    return BarDisplay{bar.label, bar.current, bar.total, bar.visible};
}

// Once the pointer has left the window no move arrives any more: hover and
// press states are reset here, and a drag of the About thumb goes on while
// the button is held.
void resetHoverOutside(Controller& controller) {
    WindowModel& model = controller.model;
    if (!controller.services.pointer) {
        return;
    }
    const std::optional<PointerState> pointer = controller.services.pointer();
    if (!pointer || model.layout.windowRect.contains(pointer->x, pointer->y)) {
        return;
    }
    for (WidgetId id : shownWidgets(View::Main, model.menuOpen)) {
        if (!keepsHoverOutsideWindow(id)) {
            model.widget(id).track(-1, -1);
        }
    }
    if (model.view == View::Main || model.view == View::WrongFolder) {
        return;
    }
    for (WidgetId id : viewWidgets(model.view)) {
        model.widget(id).track(-1, -1);
    }
    if (model.view == View::About && model.about.thumbDragging) {
        if (pointer->leftButtonDown) {
            controller.services.scrollTo(pointer->y);
        } else {
            model.about.thumbDragging = false;
        }
    }
}

// An overlay takes every click; true when one is shown (the tick ends).
bool handleOverlays(Controller& controller) {
    WindowModel& model = controller.model;
    switch (model.view) {
        case View::About:
            if (!takeClick(model.continueButton)) {
                return true;
            }
            model.view = View::Main;
            break;
        case View::ErrorChoice:
            if (takeClick(model.continueAnywayButton)) {
                answerReport(controller.patcher, true);
                model.view = View::Main;
            } else if (takeClick(model.tryAgainButton)) {
                model.view = View::Main;
                // The question's "Keep them" ends the run; nothing starts again.
                if (controller.patcher.reportQuestion.load(std::memory_order_acquire) ==
                    ReportQuestion::DeleteUnlisted) {
                    answerReport(controller.patcher, false);
                    break;
                }
                model.invalidate(model.layout.windowRect);
                tryAgain(controller);
                return true;
            } else {
                return true;
            }
            break;
        case View::NicknameEntry:
            if (!takeClick(model.continueButton)) {
                return true;
            }
            model.view = View::Main;
            controller.nickname.save();
            break;
        case View::Main:
        case View::WrongFolder:
            return false;
    }
    model.invalidate(model.layout.windowRect);
    return true;
}

// The links text is parsed when it is new; the links and buttons are
// repainted when a value changed.
void updateLinks(Controller& controller) {
    WindowModel& model = controller.model;
    std::string text = controller.patcher.linksText.get();
    if (controller.parsedLinksText == text) {
        return;
    }
    const CommunityLinks before = controller.links;
    parseLinksText(text, controller.defaults, controller.links);
    controller.parsedLinksText = std::move(text);
    model.siteLink.target = controller.links.siteLink.target;
    model.siteLink.disabled = !controller.links.siteLink.enabled;
    model.discordLink.target = controller.links.discordLink.target;
    model.discordLink.disabled = !controller.links.discordLink.enabled;
    if (controller.links != before) {
        model.invalidate(model.layout.contentRect);
    }
}

// Once per finished run: the play buttons of servers with an address and
// "Check Files" become usable, and the window asks for attention.
void handleFinishedRun(Controller& controller) {
    WindowModel& model = controller.model;
    if (controller.finishedRunHandled ||
        !isFinishedStatus(controller.patcher.status.load(std::memory_order_acquire))) {
        return;
    }
    controller.finishedRunHandled = true;
    controller.retry.runSucceeded();
    setDisabled(model.moddedServerButton, controller.links.moddedServer.address.empty());
    setDisabled(model.survivalServerButton, controller.links.survivalServer.address.empty());
    setDisabled(model.rpServerButton, controller.links.rpServer.address.empty());
    if (controller.services.flashWindow) {
        controller.services.flashWindow();
    }
    model.checkFilesItem.disabled = false;
    if (model.menuOpen) {
        model.checkFilesItem.invalidate();
    }
    model.invalidate(model.layout.windowRect);
}

// A run that got no patch info leaves the play buttons disabled, but the
// check-files command works, and the run is tried again after a while, in
// every view.
void handleRunWithoutPatchInfo(Controller& controller) {
    Patcher& patcher = controller.patcher;
    WindowModel& model = controller.model;
    const std::int64_t now = controller.services.now();
    // The message is set after the status: a tick between the two sees the
    // failure on the next tick.
    if (!controller.runWithoutPatchInfoHandled &&
        patcher.status.load(std::memory_order_acquire) == UpdateStatus::Failed &&
        patcher.statusMessage.get() == noInternetMessage) {
        controller.runWithoutPatchInfoHandled = true;
        controller.retry.runFailed(now);
        model.checkFilesItem.disabled = false;
        if (model.menuOpen) {
            model.checkFilesItem.invalidate();
        }
    }
    if (controller.retry.due(now)) {
        // The same kind of run again: a check the player asked for stays one.
        startPatcher(controller, patcher.fullCheck.load());
    }
}

void openOverlay(WindowModel& model, View overlay) {
    model.view = overlay;
    model.invalidate(model.layout.windowRect);
}

void launchOn(Controller& controller, const ServerEntry& server) {
    WindowModel& model = controller.model;
    const std::string nickname = controller.nickname.text().get();
    if (launchGame(server, nickname, controller.services.game) == LaunchOutcome::NicknameMissing) {
        openOverlay(model, View::NicknameEntry);
    }
}

// The controls of the main view, in their order.
void handleControls(Controller& controller) {
    WindowModel& model = controller.model;
    if (takeClick(model.siteLink) && controller.services.openLink) {
        controller.services.openLink(model.siteLink.target);
    }
    if (takeClick(model.discordLink) && controller.services.openLink) {
        controller.services.openLink(model.discordLink.target);
    }
    handleFinishedRun(controller);
    if (takeClick(model.closeButton)) {
        model.running = false;
    }
    if (takeClick(model.menuButton)) {
        model.menuOpen = !model.menuOpen;
        model.invalidate(model.layout.contentRect);
    }
    if (takeClick(model.minimiseButton) && controller.services.minimiseWindow) {
        controller.services.minimiseWindow();
    }
    // Every clicked play button is consumed; only the first one launches.
    const bool modded = takeClick(model.moddedServerButton);
    const bool survival = takeClick(model.survivalServerButton);
    const bool rp = takeClick(model.rpServerButton);
    if (modded) {
        launchOn(controller, controller.links.moddedServer);
    } else if (survival) {
        launchOn(controller, controller.links.survivalServer);
    } else if (rp) {
        launchOn(controller, controller.links.rpServer);
    }
    if (takeClick(model.checkFilesItem)) {
        startPatcher(controller, true);
        model.menuOpen = false;
        model.invalidate(model.layout.contentRect);
    }
    if (takeClick(model.changeNicknameItem)) {
        model.menuOpen = false;
        openOverlay(model, View::NicknameEntry);
    }
    // The menu stays open, so that the player can step on to the wanted limit.
    if (takeClick(model.speedLimitItem)) {
        controller.speedLimit.bytesPerSecond = nextSpeedLimit(controller.speedLimit.bytesPerSecond);
        saveSpeedLimitChoice(controller.speedLimit);
    }
    if (takeClick(model.openLogItem)) {
        model.menuOpen = false;
        model.invalidate(model.layout.contentRect);
        if (controller.services.openLog) {
            controller.services.openLog();
        }
    }
    if (takeClick(model.aboutItem)) {
        model.menuOpen = false;
        model.about.position = 0;
        model.about.thumbDragging = false;
        openOverlay(model, View::About);
    }
}

// The menu entry shows the choice; it changes by a click or by its owner.
void updateSpeedLimitLabel(Controller& controller) {
    WindowModel& model = controller.model;
    std::string label = speedLimitLabel(controller.speedLimit.bytesPerSecond);
    if (model.speedLimitLabel != label) {
        model.speedLimitLabel = std::move(label);
        if (model.menuOpen) {
            model.speedLimitItem.invalidate();
        }
    }
}

// A run that ended short of Finished shows its cause beneath the message;
// a finished one, or one still going, shows none.
void updateCauseLine(Controller& controller) {
    WindowModel& model = controller.model;
    const UpdateStatus status = controller.patcher.status.load(std::memory_order_acquire);
    const bool endedShort = status == UpdateStatus::Failed ||
                            (isFinishedStatus(status) && status != UpdateStatus::Finished);
    std::string line;
    if (endedShort && controller.services.runCause) {
        line = controller.services.runCause();
    }
    if (model.causeLine != line) {
        model.causeLine = std::move(line);
        model.invalidate(model.layout.progressPanelRect);
    }
}

// The bottom panel follows the Patcher.
void updateProgress(Controller& controller) {
    WindowModel& model = controller.model;
    const PatcherSnapshot snapshot = takeSnapshot(controller.patcher);
    ProgressDisplay& display = controller.progress;
    const ProgressRepaint repaint =
        updateProgressDisplay(display, snapshot, controller.services.now());
    if (!repaint.any()) {
        return;
    }
    model.statusText = display.statusText;
    model.messageLineShown = display.messageLineShown;
    model.messageLine = display.messageLine;
    copyBar(display.upperBar, model.upperBar);
    copyBar(display.lowerBar, model.lowerBar);
    model.upperBar.place(display.upperBarInLowerPlace ? model.layout.lowerBar
                                                      : model.layout.upperBar);
    if (repaint.panel) {
        model.invalidate(model.layout.progressPanelRect);
    }
    if (repaint.upperBar) {
        model.invalidate(glowRectangle(model.upperBar));
    }
    if (repaint.lowerBar) {
        model.invalidate(glowRectangle(model.lowerBar));
    }
}

}  // namespace

Controller::Controller(WindowModel& model, Patcher& patcher, Nickname& nickname,
                       ControllerServices services, DefaultLinks defaults, RetryWaits retryWaits)
    : model(model),
      patcher(patcher),
      nickname(nickname),
      services(std::move(services)),
      defaults(std::move(defaults)),
      retry(std::move(retryWaits)) {
    progress.statusText = model.statusText;
    progress.upperBar = barDisplayOf(model.upperBar);
    progress.lowerBar = barDisplayOf(model.lowerBar);
    progress.messageLineShown = model.messageLineShown;
    progress.messageLine = model.messageLine;
    progress.upperBarInLowerPlace = model.upperBar.rectangle() == model.layout.lowerBar;
}

void controllerTick(Controller& controller) {
    WindowModel& model = controller.model;
    resetHoverOutside(controller);

    if (model.view == View::WrongFolder) {
        if (!model.firstTickDone) {
            model.invalidate(model.layout.windowRect);
        }
        if (takeClick(model.closeButton)) {
            model.running = false;
        }
        return;
    }
    handleRunWithoutPatchInfo(controller);
    if (handleOverlays(controller)) {
        return;
    }
    if (controller.patcher.waitingForDecision.load(std::memory_order_acquire)) {
        model.about.position = 0;
        openOverlay(model, View::ErrorChoice);
        return;
    }
    updateLinks(controller);
    handleControls(controller);
    updateSpeedLimitLabel(controller);
    updateProgress(controller);
    updateCauseLine(controller);
}

namespace {

// The speed measurement restarts, the run gets the player's speed limit, and
// the play buttons and "Check Files" stay disabled until it finishes.
void prepareForRun(Controller& controller) {
    WindowModel& model = controller.model;
    controller.patcher.downloadSpeedLimit.store(controller.speedLimit.bytesPerSecond);
    controller.progress.model = RunProgressModel{};
    model.checkFilesItem.disabled = true;
    if (model.menuOpen) {
        model.checkFilesItem.invalidate();
    }
    for (ImageButton* button :
         {&model.moddedServerButton, &model.survivalServerButton, &model.rpServerButton}) {
        button->disabled = true;
        button->invalidate();
    }
    controller.finishedRunHandled = false;
    controller.runWithoutPatchInfoHandled = false;
    controller.retry.runStarted();
}

}  // namespace

void startPatcher(Controller& controller, bool fullCheck) {
    prepareForRun(controller);
    startPatcher(controller.patcher, fullCheck);
}

void tryAgain(Controller& controller) {
    prepareForRun(controller);
    // The restart is marked before the report's wait ends, so the waiting run
    // never takes the answer for a plain "no" and tries the next server.
    tryAgain(controller.patcher);
}

std::int64_t currentTimeMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
