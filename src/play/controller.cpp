#include "play/controller.hpp"

#include <chrono>
#include <initializer_list>
#include <utility>

#include "play/nickname.hpp"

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

void trackAway(std::initializer_list<ImageButton*> buttons) {
    for (ImageButton* button : buttons) {
        button->track(-1, -1);
    }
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

// 1. Once the pointer has left the window no move arrives any more: hover
// and press states are reset here, and a drag of the About thumb goes on
// while the button is held.
void resetHoverOutside(Controller& controller) {
    LauncherWindow& window = controller.window;
    if (!controller.services.pointer) {
        return;
    }
    const std::optional<PointerState> pointer = controller.services.pointer();
    if (!pointer || window.windowRect.contains(pointer->x, pointer->y)) {
        return;
    }
    trackAway({&window.closeButton, &window.menuButton, &window.minimiseButton,
               &window.moddedServerButton, &window.survivalServerButton, &window.rpServerButton});
    if (window.menuOpen) {
        trackAway({&window.checkFilesItem, &window.changeNickNameItem, &window.aboutItem});
    }
    if (window.aboutShown) {
        window.continueButton.track(-1, -1);
        if (window.thumbDragging) {
            if (pointer->leftButtonDown) {
                controller.services.scrollTo(pointer->y);
            } else {
                window.thumbDragging = false;
            }
        }
    } else if (window.errorChoiceShown) {
        trackAway({&window.continueAnywayButton, &window.tryAgainButton});
    } else if (window.nickNameEntryShown) {
        window.continueButton.track(-1, -1);
    }
}

// 3. An overlay takes every click; true when one is shown (the tick ends).
bool handleOverlays(Controller& controller) {
    LauncherWindow& window = controller.window;
    if (!window.overlayShown) {
        return false;
    }
    if (window.aboutShown) {
        if (!takeClick(window.continueButton)) {
            return true;
        }
        window.aboutShown = false;
        window.overlayShown = window.errorChoiceShown;
    } else if (window.errorChoiceShown) {
        if (takeClick(window.continueAnywayButton)) {
            answerReport(*window.updateState, true);
            window.overlayShown = false;
            window.errorChoiceShown = false;
        } else if (takeClick(window.tryAgainButton)) {
            answerReport(*window.updateState, false);
            window.overlayShown = false;
            window.errorChoiceShown = false;
            window.invalidate(window.windowRect);
            startPatcher(controller, false);
            return true;
        } else {
            return true;
        }
    } else if (window.nickNameEntryShown) {
        if (!takeClick(window.continueButton)) {
            return true;
        }
        window.nickNameEntryShown = false;
        window.overlayShown = window.errorChoiceShown;
        saveNickname(window.dataFolder);
    } else {
        return true;
    }
    window.invalidate(window.windowRect);
    return true;
}

// 5. The links text is parsed when it is new; the links and buttons are
// repainted when a value changed.
void updateLinks(Controller& controller) {
    LauncherWindow& window = controller.window;
    std::string text = window.updateState->linksText.get();
    if (controller.parsedLinksText == text) {
        return;
    }
    const CommunityLinks before = controller.links;
    parseLinksText(text, controller.defaults, controller.links);
    controller.parsedLinksText = std::move(text);
    window.siteLink.target = controller.links.siteLink.target;
    window.siteLink.disabled = !controller.links.siteLink.enabled;
    window.discordLink.target = controller.links.discordLink.target;
    window.discordLink.disabled = !controller.links.discordLink.enabled;
    if (controller.links != before) {
        window.invalidate(window.contentRect);
    }
}

// 6.2 Once per finished run: the play buttons of servers with an address
// and "Check Files" become usable, and the window asks for attention.
void handleFinishedRun(Controller& controller) {
    LauncherWindow& window = controller.window;
    if (controller.finishedRunHandled ||
        !isFinishedStatus(window.updateState->status.load(std::memory_order_acquire))) {
        return;
    }
    controller.finishedRunHandled = true;
    setDisabled(window.moddedServerButton, controller.links.moddedServer.address.empty());
    setDisabled(window.survivalServerButton, controller.links.survivalServer.address.empty());
    setDisabled(window.rpServerButton, controller.links.rpServer.address.empty());
    if (controller.services.flashWindow) {
        controller.services.flashWindow();
    }
    window.checkFilesItem.disabled = false;
    if (window.menuOpen) {
        window.checkFilesItem.invalidate();
    }
    window.invalidate(window.windowRect);
}

void launchOn(Controller& controller, const ServerEntry& server) {
    LauncherWindow& window = controller.window;
    const std::string nickName = playerNickName().get();
    if (launchGame(server, nickName, controller.services.game) == LaunchOutcome::NickNameMissing) {
        window.overlayShown = true;
        window.nickNameEntryShown = true;
        window.invalidate(window.windowRect);
    }
}

// 6. The controls of the main view, in their order.
void handleControls(Controller& controller) {
    LauncherWindow& window = controller.window;
    if (takeClick(window.siteLink) && controller.services.openLink) {
        controller.services.openLink(window.siteLink.target);
    }
    if (takeClick(window.discordLink) && controller.services.openLink) {
        controller.services.openLink(window.discordLink.target);
    }
    handleFinishedRun(controller);
    if (takeClick(window.closeButton)) {
        window.running = false;
    }
    if (takeClick(window.menuButton)) {
        window.menuOpen = !window.menuOpen;
        window.invalidate(window.contentRect);
    }
    if (takeClick(window.minimiseButton) && controller.services.minimiseWindow) {
        controller.services.minimiseWindow();
    }
    // Every clicked play button is consumed; only the first one launches.
    const bool modded = takeClick(window.moddedServerButton);
    const bool survival = takeClick(window.survivalServerButton);
    const bool rp = takeClick(window.rpServerButton);
    if (modded) {
        launchOn(controller, controller.links.moddedServer);
    } else if (survival) {
        launchOn(controller, controller.links.survivalServer);
    } else if (rp) {
        launchOn(controller, controller.links.rpServer);
    }
    if (takeClick(window.checkFilesItem)) {
        startPatcher(controller, true);
        window.menuOpen = false;
        window.invalidate(window.contentRect);
    }
    if (takeClick(window.changeNickNameItem)) {
        window.menuOpen = false;
        window.overlayShown = true;
        window.nickNameEntryShown = true;
        window.invalidate(window.windowRect);
    }
    if (takeClick(window.aboutItem)) {
        window.menuOpen = false;
        window.overlayShown = true;
        window.aboutShown = true;
        window.aboutScroll = 0;
        window.thumbDragging = false;
        window.aboutLineCount = 100;
        window.invalidate(window.windowRect);
    }
}

// 7. The bottom panel follows the Patcher.
void updateProgress(Controller& controller) {
    LauncherWindow& window = controller.window;
    const PatcherSnapshot snapshot = takeSnapshot(*window.updateState);
    ProgressDisplay& display = controller.progress;
    const ProgressRepaint repaint =
        updateProgressDisplay(display, snapshot, controller.services.now());
    window.lastSpeedTime = display.speed.lastTime;
    window.lastSpeedBytes = display.speed.lastBytes;
    window.downloadSpeed = display.speed.downloadSpeed;
    if (!repaint.any()) {
        return;
    }
    window.statusText = display.statusText;
    window.messageLineShown = display.messageLineShown;
    window.messageLine = display.messageLine;
    copyBar(display.upperBar, window.upperBar);
    copyBar(display.lowerBar, window.lowerBar);
    if (display.upperBarInLowerPlace) {
        window.upperBar.place(window.lowerBar.rectangle());
    } else {
        window.upperBar.place(Rectangle{window.margin, window.panelTop,
                                        window.moddedServerButton.x - window.margin,
                                        window.panelTop + window.barHeight});
    }
    if (repaint.panel) {
        window.invalidate(window.progressPanelRect);
    }
    if (repaint.upperBar) {
        window.invalidate(glowRectangle(window.upperBar));
    }
    if (repaint.lowerBar) {
        window.invalidate(glowRectangle(window.lowerBar));
    }
}

}  // namespace

Controller::Controller(LauncherWindow& window, ControllerServices services, DefaultLinks defaults)
    : window(window), services(std::move(services)), defaults(std::move(defaults)) {
    progress.statusText = window.statusText;
    progress.upperBar = barDisplayOf(window.upperBar);
    progress.lowerBar = barDisplayOf(window.lowerBar);
    progress.messageLineShown = window.messageLineShown;
    progress.messageLine = window.messageLine;
    progress.upperBarInLowerPlace = window.upperBar.rectangle() == window.lowerBar.rectangle();
}

void controllerTick(Controller& controller) {
    LauncherWindow& window = controller.window;
    resetHoverOutside(controller);

    if (window.outsideGameFolder) {
        window.overlayShown = true;
        if (!window.firstTickDone) {
            window.invalidate(window.windowRect);
        }
        if (takeClick(window.closeButton)) {
            window.running = false;
        }
        return;
    }
    if (handleOverlays(controller)) {
        return;
    }
    if (window.updateState->waitingForDecision.load(std::memory_order_acquire)) {
        window.overlayShown = true;
        window.errorChoiceShown = true;
        window.aboutScroll = 0;
        window.invalidate(window.windowRect);
        return;
    }
    updateLinks(controller);
    handleControls(controller);
    updateProgress(controller);
}

void startPatcher(Controller& controller, bool fullCheck) {
    LauncherWindow& window = controller.window;
    controller.progress.speed = SpeedSample{};
    window.lastSpeedTime = 0;
    window.downloadSpeed = 0;
    window.lastSpeedBytes = 0;
    window.checkFilesItem.disabled = true;
    if (window.menuOpen) {
        window.checkFilesItem.invalidate();
    }
    for (ImageButton* button :
         {&window.moddedServerButton, &window.survivalServerButton, &window.rpServerButton}) {
        button->disabled = true;
        button->invalidate();
    }
    controller.finishedRunHandled = false;
    startPatcher(*window.updateState, fullCheck);
}

std::int64_t currentTimeMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
