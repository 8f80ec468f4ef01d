/*
 * Drives Controller one controllerTick at a time and checks what each tick does to the WindowModel
 * and through ControllerServices. The window model is built from the layout alone, and the test
 * presses buttons by setting their clicked flags. The Patcher's atomic and text fields are set by
 * the test the way a finished or waiting run leaves them. Every service is a lambda that writes
 * into Recorded, the clock included, so time moves only when the test moves it. RetryTest adds a
 * local HTTP server that refuses the first patch info requests, so the controller's retry waits
 * can be traced tick by tick.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "play/controller.hpp"
#include "play/nickname.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "ui/model/layout.hpp"

namespace {

using namespace std::chrono_literals;

// These links are used when the links text names none. MainViewControls shows the second one kept,
// because allServers has no entry for it.
const DefaultLinks defaults{"https://site.example/", "https://discord.example/invite"};
// Links text with CRLF lines: a site section with one address, then three server sections, each
// giving address, port and mods in that order.
const std::string allServers =
    "#SITE\r\nhttps://community.example/\r\n"
    "#SERVERMODDED\r\n203.0.113.1\r\n2302\r\n@CF\r\n"
    "#SERVERSURVIVAL\r\n192.0.2.10\r\n555\r\nmodA;modB\r\n"
    "#SERVERRP\r\n198.51.100.7\r\n2402\r\n@RP\r\n";

// What the controller did through its services.
struct Recorded {
    int flashes = 0;
    int minimised = 0;
    std::vector<std::string> openedLinks;
    std::vector<std::string> messages;
    std::vector<std::vector<std::string>> gameStarts;
    std::vector<std::int32_t> scrolledTo;
    // Answered by the game service's running check. Setting it makes a play click show the
    // game-running message.
    bool gameRunning = false;
    // Stays empty until a test places the pointer.
    std::optional<PointerState> pointer;
    // In milliseconds: the tests add 1,000 for one second, and only differences from this start
    // matter.
    std::int64_t now = 1'000'000;
};

// The window model of a 1920 x 1080 screen, built from the layout alone: no
// window, renderer or display. The Patcher has no server, so a run it
// starts ends at once without the network.
WindowModel makeModel(Nickname& nickname) {
    return WindowModel(computeLayout(960, 540), WindowTexts{"DayZ Kestrelmor", "About\n"},
                       nickname.text());
}

class ControllerTest : public ::testing::Test {
protected:
    // controller is the last member, so it is built after the window, nickname and patcher it gets
    // references to. The nickname text is set only once the controller exists.
    ControllerTest() : controller(window, patcher(), nickname, services(), defaults) {
        nickname.text().set("Ann");
    }

    // Creates the data folder on every call, so it can be used before anything is written there.
    std::filesystem::path dataFolder() {
        std::filesystem::create_directories(folder.path() / "data");
        return folder.path() / "data";
    }

    // Every service writes into recorded through this, so resetting recorded, as the finish cases
    // do, also clears what later ticks record. The game start always reports Started.
    ControllerServices services() {
        ControllerServices result;
        result.pointer = [this] { return recorded.pointer; };
        result.scrollTo = [this](std::int32_t y) { recorded.scrolledTo.push_back(y); };
        result.flashWindow = [this] { ++recorded.flashes; };
        result.minimiseWindow = [this] { ++recorded.minimised; };
        result.openLink = [this](const std::string& address) {
            recorded.openedLinks.push_back(address);
        };
        result.now = [this] { return recorded.now; };
        result.game = GameLaunchServices{
            [this] { return recorded.gameRunning; },
            [this](const std::vector<std::string>& arguments) {
                recorded.gameStarts.push_back(arguments);
                return GameStart::Started;
            },
            [this](std::string_view message) { recorded.messages.emplace_back(message); },
        };
        return result;
    }

    Patcher& patcher() { return enginePatcher; }

    // The status is stored last, so the links text and message are already in place when a tick
    // sees the new status.
    void finishRun(UpdateStatus status, const std::string& linksText) {
        patcher().linksText.set(linksText);
        patcher().statusMessage.set("done");
        patcher().status.store(status);
    }

    // The repaint mark is cleared before the tick, so the result shows only what this one tick
    // marked.
    bool tickRepaints() {
        window.repaint.clear();
        controllerTick(controller);
        return window.repaint.dirty;
    }

    TemporaryFolder folder;
    Recorded recorded;
    // Declared after folder, because dataFolder() builds on folder during construction.
    Nickname nickname{dataFolder()};
    Patcher enginePatcher;
    WindowModel window = makeModel(nickname);
    Controller controller;
};

TEST_F(ControllerTest, AFinishedRunEnablesThePlayButtonsOfServersWithAnAddressOnce) {
    struct FinishCase {
        const char* name;
        UpdateStatus status;
        std::string linksText;
        bool modded, survival, rp;  // enabled afterwards
        int flashes;
    };
    // Each case gives a final status, the links text, which play buttons end enabled and the
    // flashes expected. Check Files ends enabled exactly when the window flashed.
    const std::vector<FinishCase> cases = {
        {"finished with every server", UpdateStatus::Finished, allServers, true, true, true, 1},
        {"download issues still let the game be played", UpdateStatus::DownloadIssues, allServers,
         true, true, true, 1},
        {"no modded server: the others, and one flash only", UpdateStatus::LocalIssues,
         "#SERVERSURVIVAL\r\n192.0.2.10\r\n555\r\nmodA;modB\r\n#SERVERRP\r\n198.51.100.7\r\n",
         false, true, true, 1},
        {"no links file: every play button stays disabled", UpdateStatus::ChecksumListFailed, "",
         false, false, false, 1},
        {"a failed run leaves everything disabled", UpdateStatus::Failed, allServers, false, false,
         false, 0},
    };
    for (const FinishCase& testCase : cases) {
        // Each case gets a fresh window, patcher and controller, and recorded is reset, so flashes
        // are counted per case.
        recorded = Recorded{};
        WindowModel caseWindow = makeModel(nickname);
        Patcher casePatcher;
        Controller caseController(caseWindow, casePatcher, nickname, services(), defaults);
        // One tick runs before the run ends, when nothing may be playable.
        controllerTick(caseController);
        EXPECT_TRUE(caseWindow.moddedServerButton.disabled &&
                    caseWindow.survivalServerButton.disabled &&
                    caseWindow.rpServerButton.disabled && caseWindow.checkFilesItem.disabled)
            << testCase.name << ": nothing is playable before the run ends";

        casePatcher.linksText.set(testCase.linksText);
        casePatcher.statusMessage.set("done");
        casePatcher.status.store(testCase.status);
        // Five ticks follow the end, so a second flash would show in the count.
        for (int tick = 0; tick < 5; ++tick) {
            controllerTick(caseController);
        }
        EXPECT_EQ(!caseWindow.moddedServerButton.disabled, testCase.modded) << testCase.name;
        EXPECT_EQ(!caseWindow.survivalServerButton.disabled, testCase.survival) << testCase.name;
        EXPECT_EQ(!caseWindow.rpServerButton.disabled, testCase.rp) << testCase.name;
        EXPECT_EQ(!caseWindow.checkFilesItem.disabled, testCase.flashes > 0) << testCase.name;
        EXPECT_EQ(recorded.flashes, testCase.flashes) << testCase.name;
    }
}

TEST_F(ControllerTest, PlayStartsTheFirstClickedServerWithItsArguments) {
    finishRun(UpdateStatus::Finished, allServers);
    controllerTick(controller);
    // Two play buttons are clicked for one tick. The survival server starts with its own address,
    // port and mods, and the rp click is consumed without a start.
    window.survivalServerButton.clicked = true;
    window.rpServerButton.clicked = true;
    controllerTick(controller);
    ASSERT_EQ(recorded.gameStarts.size(), 1u) << "one launch per tick";
    // The arguments come in this order: address, port, -nologs, nickname, mods. The nickname sits
    // at index 3, which the next test relies on.
    EXPECT_EQ(recorded.gameStarts[0],
              (std::vector<std::string>{"-connect=192.0.2.10", "-port=555", "-nologs", "-name=Ann",
                                        "-mod=modA;modB"}));
    EXPECT_FALSE(window.rpServerButton.clicked) << "every clicked play button is consumed";
    // An extra tick proves the rp click was dropped, not deferred.
    controllerTick(controller);
    EXPECT_EQ(recorded.gameStarts.size(), 1u) << "the second click was not kept for later";
}

TEST_F(ControllerTest, PlayWithoutNicknameWhileTheGameRunsShowsBothMessagesThenTheEntry) {
    finishRun(UpdateStatus::Finished, allServers);
    controllerTick(controller);
    nickname.text().set("");
    // With the game running and the nickname empty, both messages are shown in this order and the
    // nickname entry opens instead of a start.
    recorded.gameRunning = true;
    window.moddedServerButton.clicked = true;
    controllerTick(controller);
    EXPECT_EQ(recorded.messages, (std::vector<std::string>{std::string(gameRunningMessage),
                                                           std::string(nicknameMissingMessage)}));
    EXPECT_EQ(window.view, View::NicknameEntry);
    EXPECT_TRUE(recorded.gameStarts.empty());

    // The name typed, ENTER: saved, overlay closed, and the next play starts.
    nickname.text().set("Bob");
    // Clicking continue saves the typed name to the data folder's nickName file and closes the
    // entry.
    window.continueButton.clicked = true;
    controllerTick(controller);
    EXPECT_EQ(window.view, View::Main);
    EXPECT_EQ(readFile(folder.path() / "data" / "nickName"), "Bob");
    // The game is no longer running, so this click starts it under the new name.
    recorded.gameRunning = false;
    window.moddedServerButton.clicked = true;
    controllerTick(controller);
    ASSERT_EQ(recorded.gameStarts.size(), 1u);
    EXPECT_EQ(recorded.gameStarts[0][3], "-name=Bob");
}

TEST_F(ControllerTest, TheReportOverlayAnswersThePatcher) {
    controllerTick(controller);
    // A run waiting for a decision makes the next tick show the report overlay.
    patcher().waitingForDecision.store(true);
    controllerTick(controller);
    EXPECT_EQ(window.view, View::ErrorChoice) << "the report is shown";

    // While the overlay is up nothing else acts.
    window.menuButton.clicked = true;
    // The menu click is swallowed: the menu stays closed and the patcher still waits.
    controllerTick(controller);
    EXPECT_FALSE(window.menuOpen);
    EXPECT_TRUE(patcher().waitingForDecision.load());

    // Continue anyway sets continueAnyway and ends the wait in one tick, going back to Main.
    window.continueAnywayButton.clicked = true;
    controllerTick(controller);
    EXPECT_TRUE(patcher().continueAnyway.load()) << "continue anyways answers yes";
    EXPECT_FALSE(patcher().waitingForDecision.load());
    EXPECT_EQ(window.view, View::Main);
}

// The question before deleting a new folder's files shares the overlay:
// its continue arrow agrees, its other button keeps the files and ends the
// run's wait without starting another run.
TEST_F(ControllerTest, TheQuestionOverlayAnswersDeleteOrKeep) {
    controllerTick(controller);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep them" : "delete them");
        // Each pass asks the question and waits. Keep is answered with the try-again button,
        // delete with continue anyway.
        patcher().reportQuestion.store(ReportQuestion::DeleteUnlisted);
        // The opposite of the answer the click must give.
        patcher().continueAnyway.store(keep);
        patcher().waitingForDecision.store(true);
        controllerTick(controller);
        ASSERT_EQ(window.view, View::ErrorChoice);
        (keep ? window.tryAgainButton : window.continueAnywayButton).clicked = true;
        controllerTick(controller);
        EXPECT_EQ(window.view, View::Main);
        EXPECT_FALSE(patcher().waitingForDecision.load());
        // continueAnyway now holds the answer: true to delete, false to keep.
        EXPECT_EQ(patcher().continueAnyway.load(), !keep);
        EXPECT_FALSE(patcher().restartPending.load()) << "no run is restarted";
        // No worker thread exists, so answering the question started no run.
        EXPECT_FALSE(patcher().worker.joinable()) << "no run was started";
    }
}

TEST_F(ControllerTest, TryAgainStartsANewPassAndDisablesThePlayButtons) {
    // FilesNotChecked still enables the play buttons, so their disabling after Try again can be
    // seen.
    finishRun(UpdateStatus::FilesNotChecked, allServers);
    controllerTick(controller);
    ASSERT_FALSE(window.moddedServerButton.disabled);
    patcher().waitingForDecision.store(true);
    controllerTick(controller);
    window.tryAgainButton.clicked = true;
    // Try again answers no, ends the wait and starts an update pass. The play buttons and Check
    // Files are disabled right away.
    controllerTick(controller);
    EXPECT_FALSE(patcher().continueAnyway.load());
    EXPECT_FALSE(patcher().waitingForDecision.load());
    EXPECT_EQ(window.view, View::Main);
    EXPECT_TRUE(window.moddedServerButton.disabled && window.checkFilesItem.disabled);
    EXPECT_FALSE(patcher().fullCheck.load()) << "try again is an update pass";
    // With no server the new run fails at once; a failed run keeps them disabled.
    ASSERT_TRUE(waitFor([&] { return patcher().status.load() == UpdateStatus::Failed; }));
    // This tick sees the failed status, and the buttons stay disabled.
    controllerTick(controller);
    EXPECT_TRUE(window.moddedServerButton.disabled);
}

// The run waiting on a report ends its pass as soon as the wait ends, and
// tries the next server unless a restart is marked by then. A stand-in for
// that run watches the wait end and notes whether the restart was marked; it
// watches many times, since the two marks come close together.
TEST_F(ControllerTest, TryAgainMarksTheRestartBeforeTheReportWaitEnds) {
    // Up to 300 rounds run, stopping at the first round whose watcher saw the wait end before the
    // restart mark.
    constexpr int rounds = 300;
    int unmarked = 0;
    for (int round = 0; round < rounds && unmarked == 0; ++round) {
        // The run the last round started has no server and ends at once.
        if (patcher().worker.joinable()) {
            // worker is assigned below, and assigning to a joinable std::thread calls
            // std::terminate, so the earlier thread is joined first.
            patcher().worker.join();
        }
        // Each round begins unmarked and waiting, like a run blocked on a report.
        patcher().restartPending.store(false);
        patcher().waitingForDecision.store(true);
        controllerTick(controller);
        ASSERT_EQ(window.view, View::ErrorChoice);
        std::atomic<bool> watching{false};
        // The watcher spins on acquire loads until the wait ends, then reads the restart mark. If
        // the controller cleared the wait first, the watcher can find the mark still unset.
        patcher().worker = std::thread([&] {
            watching.store(true);
            while (patcher().waitingForDecision.load(std::memory_order_acquire)) {
            }
            if (!patcher().restartPending.load(std::memory_order_acquire)) {
                ++unmarked;
            }
        });
        // The click waits until the watcher is spinning, so the watch covers the moment the wait
        // ends.
        while (!watching.load()) {
            std::this_thread::yield();
        }
        window.tryAgainButton.clicked = true;
        controllerTick(controller);
        EXPECT_EQ(window.view, View::Main);
    }
    EXPECT_EQ(unmarked, 0) << "the waiting run saw the wait end before the restart was marked";
}

TEST_F(ControllerTest, AReportWaitsForAnOpenOverlayToClose) {
    controllerTick(controller);
    // The About overlay opens scrolled to the top.
    window.aboutItem.clicked = true;
    controllerTick(controller);
    ASSERT_EQ(window.view, View::About);
    EXPECT_EQ(window.about.position, 0);
    patcher().waitingForDecision.store(true);
    // A report arriving while About is open does not replace it.
    controllerTick(controller);
    EXPECT_EQ(window.view, View::About) << "the About text stays until it is closed";
    window.continueButton.clicked = true;
    controllerTick(controller);
    EXPECT_EQ(window.view, View::Main);
    // The tick after About closes shows the waiting report.
    controllerTick(controller);
    EXPECT_EQ(window.view, View::ErrorChoice);
}

TEST_F(ControllerTest, MainViewControls) {
    controllerTick(controller);  // the links text is not there yet: the defaults
    finishRun(UpdateStatus::Finished, allServers);
    controllerTick(controller);

    window.siteLink.clicked = true;
    window.discordLink.clicked = true;
    // Both link clicks act in one tick, site first. The site address comes from the links text,
    // the other link from the defaults.
    controllerTick(controller);
    EXPECT_EQ(recorded.openedLinks, (std::vector<std::string>{"https://community.example/",
                                                              std::string(defaults.discord)}))
        << "a link the text does not name keeps its default";

    // Each click of the menu button toggles the menu.
    window.menuButton.clicked = true;
    controllerTick(controller);
    EXPECT_TRUE(window.menuOpen);
    window.menuButton.clicked = true;
    controllerTick(controller);
    EXPECT_FALSE(window.menuOpen);

    window.minimiseButton.clicked = true;
    controllerTick(controller);
    EXPECT_EQ(recorded.minimised, 1);

    // Change nickname closes the menu and opens the entry, and continue closes the entry again.
    window.menuOpen = true;
    window.changeNicknameItem.clicked = true;
    controllerTick(controller);
    EXPECT_TRUE(window.view == View::NicknameEntry && !window.menuOpen);
    window.continueButton.clicked = true;
    controllerTick(controller);

    int logsOpened = 0;
    // The log opener is replaced on controller.services, the set the controller calls, after
    // construction.
    controller.services.openLog = [&logsOpened] { ++logsOpened; };
    window.menuOpen = true;
    window.openLogItem.clicked = true;
    controllerTick(controller);
    EXPECT_EQ(logsOpened, 1);
    EXPECT_FALSE(window.menuOpen) << "opening the log closes the menu";

    window.menuOpen = true;
    // Check Files starts a full check, closes the menu, and disables itself and the play buttons.
    window.checkFilesItem.clicked = true;
    controllerTick(controller);
    EXPECT_TRUE(patcher().fullCheck.load()) << "Check Files runs a full check";
    EXPECT_FALSE(window.menuOpen);
    EXPECT_TRUE(window.checkFilesItem.disabled && window.moddedServerButton.disabled);

    window.closeButton.clicked = true;
    controllerTick(controller);
    EXPECT_FALSE(window.running);
}

TEST_F(ControllerTest, TheSpeedEntryStepsTheLimitKeepsItAndHandsItToEveryRun) {
    // The saved choice is loaded with a default of 0, which is shown as Unlimited.
    controller.speedLimit = loadSpeedLimitChoice(dataFolder(), 0);
    controllerTick(controller);
    EXPECT_EQ(window.speedLimitLabel, "Speed: Unlimited");
    finishRun(UpdateStatus::Finished, allServers);
    controllerTick(controller);

    window.menuOpen = true;
    // Each click steps the limit up, from Unlimited to 1 MB/s and then to 2 MB/s. The menu stays
    // open and a repaint is marked.
    for (const char* label : {"Speed: 1 MB/s", "Speed: 2 MB/s"}) {
        window.repaint.clear();
        window.speedLimitItem.clicked = true;
        controllerTick(controller);
        EXPECT_EQ(window.speedLimitLabel, label);
        EXPECT_TRUE(window.menuOpen) << "the menu stays open for the next step";
        EXPECT_TRUE(window.repaint.dirty) << label << " is shown";
    }
    // The choice is saved as bytes per second with a line feed: 2 x 1024 x 1024 = 2,097,152.
    EXPECT_EQ(readFile(dataFolder() / "speedLimit"), "2097152\n");
    EXPECT_EQ(loadSpeedLimitChoice(dataFolder(), 0).bytesPerSecond, 2u * 1024 * 1024);

    // Check Files, a plain run and Try again all get the choice.
    window.checkFilesItem.clicked = true;
    controllerTick(controller);
    EXPECT_EQ(patcher().downloadSpeedLimit.load(), 2u * 1024 * 1024);
    // A change to controller.speedLimit reaches downloadSpeedLimit when the next run starts,
    // whether through startPatcher or tryAgain.
    controller.speedLimit.bytesPerSecond = 5u * 1024 * 1024;
    startPatcher(controller, false);
    EXPECT_EQ(patcher().downloadSpeedLimit.load(), 5u * 1024 * 1024);
    controller.speedLimit.bytesPerSecond = 0;
    tryAgain(controller);
    EXPECT_EQ(patcher().downloadSpeedLimit.load(), 0u);
}

TEST_F(ControllerTest, NothingChangedMeansNothingRepainted) {
    controllerTick(controller);
    patcher().statusMessage.set("Checking for updates...");
    // A new status message marks a repaint and becomes statusText. The same message on the next
    // tick marks nothing.
    EXPECT_TRUE(tickRepaints()) << "a new message is shown";
    EXPECT_EQ(window.statusText, "Checking for updates...");
    EXPECT_FALSE(tickRepaints()) << "the same message again";

    finishRun(UpdateStatus::Finished, allServers);
    // Finishing marks one repaint and one flash, and the idle ticks after it mark nothing.
    EXPECT_TRUE(tickRepaints());
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_FALSE(tickRepaints()) << "an idle finished launcher, tick " << tick;
    }
    EXPECT_EQ(recorded.flashes, 1);
}

TEST_F(ControllerTest, ProgressReachesTheBars) {
    controllerTick(controller);
    // The download is at file 1 of 3, with 1,048,576 of a 4,000,000-byte file done, and 1 MiB done
    // with 3 MiB to go in the phase. This state is first seen one second after the previous tick.
    patcher().filesTotal.store(3);
    patcher().filesDone.store(1);
    patcher().currentFile.set("addons\\abcdefghijklmnopqrstuvwxyz12345678.pbo");
    patcher().fileBytesTotal.store(4'000'000);
    patcher().fileBytesDone.store(1'048'576);
    patcher().phaseBytes.store(1'048'576);
    patcher().phaseBytesToGo.store(3'145'728);
    patcher().status.store(UpdateStatus::DownloadingFiles);
    patcher().statusMessage.set("");
    recorded.now += 1'000;
    controllerTick(controller);
    // A second later, 1 MiB more: the file's and the download's speed, and
    // the 2 MiB to go take 2 s.
    patcher().fileBytesDone.store(2'097'152);
    patcher().phaseBytes.store(2'097'152);
    patcher().phaseBytesToGo.store(2'097'152);
    recorded.now += 1'000;
    controllerTick(controller);
    EXPECT_EQ(window.statusText, "");
    EXPECT_TRUE(window.upperBar.visible && window.lowerBar.visible);
    // The label shows only the tail of the file name, after three dots. 1,048,576 bytes in 1,000
    // ms is shown as 1.00 MB/s.
    EXPECT_EQ(window.upperBar.label, "Downloading: ...nopqrstuvwxyz12345678.pbo (1.00 MB/s)");
    EXPECT_EQ(window.upperBar.current, 2'097'152u);
    EXPECT_EQ(window.upperBar.total, 4'000'000u);
    // Phase bytes done plus bytes to go, 2,097,152 + 2,097,152 = 4,194,304, give the 4.0 MiB
    // total. 2 MiB to go at 1 MiB per second leaves 2 s.
    EXPECT_EQ(window.lowerBar.label, "File 1 of 3 | 2.0 MiB of 4.0 MiB (1.00 MB/s), 2 s left");
    EXPECT_EQ(window.lowerBar.current, 2'097'152u) << "the download's bytes fill the bar";
    EXPECT_EQ(window.lowerBar.total, 4'194'304u);
    // The upper bar ends one margin to the left of the modded play button.
    EXPECT_EQ(window.upperBar.right, window.moddedServerButton.x - window.layout.margin);
}

TEST_F(ControllerTest, HoverResetWhenThePointerLeftTheWindow) {
    controllerTick(controller);
    window.closeButton.hovered = true;
    window.menuButton.hovered = true;
    // With the pointer at the window's centre and the button up, the hover flags set by moves
    // stay.
    recorded.pointer = PointerState{window.layout.width / 2, window.layout.height / 2, false};
    controllerTick(controller);
    EXPECT_TRUE(window.closeButton.hovered) << "inside the window the moves decide";

    window.siteLink.hovered = true;
    // x = -5 is outside the window: the buttons lose hover, but the site link keeps it.
    recorded.pointer = PointerState{-5, 20, false};
    controllerTick(controller);
    EXPECT_FALSE(window.closeButton.hovered || window.menuButton.hovered);
    EXPECT_TRUE(window.siteLink.hovered) << "the links keep their hover until the next move";

    // A thumb drag goes on outside while the button is held, and ends without it.
    window.view = View::About;
    window.about.thumbDragging = true;
    // While the About thumb is dragged with the button held, the pointer's y, 300, goes to
    // scrollTo even outside the window.
    recorded.pointer = PointerState{-5, 300, true};
    controllerTick(controller);
    EXPECT_EQ(recorded.scrolledTo, std::vector<std::int32_t>{300});
    EXPECT_TRUE(window.about.thumbDragging);
    // With the button released outside, the drag ends and nothing more is scrolled.
    recorded.pointer = PointerState{-5, 310, false};
    controllerTick(controller);
    EXPECT_FALSE(window.about.thumbDragging);
    EXPECT_EQ(recorded.scrolledTo.size(), 1u);
}

// A launcher whose patch info server answers 503 for its first requests and
// then serves patch info (with no update server: the updater is disabled).
// The controller's clock is the test's, and the waits are 1, 2 and 4 s of it.
class RetryTest : public ControllerTest {
protected:
    // The first four requests for the patch info get status 503; the fifth gets the file.
    RetryTest() {
        server.setFile("/dayz/latest.txt", "launcher_md5 = \nupdate_servers = \n");
        server.setFault("/dayz/latest.txt", Fault::withStatus(503).only(4));
    }

    // The patcher asks only the local server for patch info, and its game folder is created under
    // the test folder.
    PatcherEnvironment environment() {
        PatcherEnvironment result;
        result.patchInfoServers = {server.base()};
        result.gameFolder = folder.path() / "DayZ";
        result.dataFolder = dataFolder();
        std::filesystem::create_directories(result.gameFolder);
        return result;
    }

    int patchInfoRequests() const { return server.requestsFor("/dayz/latest.txt"); }

    // One tick at `now`; a run it starts is waited for, then seen by one
    // more tick.
    void tickAt(std::int64_t now) {
        recorded.now = now;
        controllerTick(retryController);
        // The run's thread is joined so its result is final before the extra tick reads it.
        if (retryPatcher.worker.joinable()) {
            retryPatcher.worker.join();
            controllerTick(retryController);
        }
    }

    TestHttpServer server;
    Patcher retryPatcher{environment()};
    WindowModel retryWindow = makeModel(nickname);
    // The waits after successive failed runs are 1, 2 and 4 s, and the last one is reused.
    Controller retryController{retryWindow, retryPatcher, nickname,
                               services(),  defaults,     RetryWaits{1000ms, 2000ms, 4000ms}};
};

TEST_F(RetryTest, ARunWithoutPatchInfoIsTriedAgainUntilTheServerAnswers) {
    const std::int64_t start = recorded.now;
    startPatcher(retryController, false);
    // The first request gets 503, so the run fails with the no-internet text. Check Files is
    // enabled and the play buttons stay disabled.
    tickAt(start);
    ASSERT_EQ(patchInfoRequests(), 1);
    EXPECT_EQ(retryPatcher.status.load(), UpdateStatus::Failed);
    EXPECT_EQ(retryWindow.statusText, noInternetMessage) << "the run's own text";
    EXPECT_FALSE(retryWindow.checkFilesItem.disabled) << "Check Files works without patch info";
    EXPECT_TRUE(retryWindow.moddedServerButton.disabled);
    EXPECT_EQ(recorded.flashes, 0);

    // Each failure waits the next wait, the last one again and again.
    std::int64_t failedAt = start;
    int requests = 1;
    // Requests at start, +1,000, +3,000 and +7,000 get 503, and the fifth, at +11,000, is
    // answered. Each retry is checked one millisecond early and then on time.
    for (const std::int64_t wait : {1000, 2000, 4000, 4000}) {
        tickAt(failedAt + wait - 1);
        EXPECT_EQ(patchInfoRequests(), requests) << "too early after a wait of " << wait;
        tickAt(failedAt + wait);
        EXPECT_EQ(patchInfoRequests(), ++requests) << "after a wait of " << wait;
        failedAt += wait;
    }
    EXPECT_EQ(retryPatcher.status.load(), UpdateStatus::Finished) << "the fifth request answered";
    EXPECT_EQ(retryWindow.statusText, "The updater is disabled but you can still play.");
    EXPECT_EQ(recorded.flashes, 1);

    // A minute later no request is made, because only runs that lacked patch info are retried.
    tickAt(failedAt + 60'000);
    EXPECT_EQ(patchInfoRequests(), requests) << "a run with patch info is not repeated";
}

TEST_F(RetryTest, CheckFilesWorksWhileThePatchInfoIsMissing) {
    const std::int64_t start = recorded.now;
    startPatcher(retryController, false);
    tickAt(start);
    ASSERT_FALSE(retryWindow.checkFilesItem.disabled);

    retryWindow.menuOpen = true;
    retryWindow.checkFilesItem.clicked = true;
    // Check Files, clicked 500 ms after the first failure, starts a full check at once. That is
    // the second request, and it fails too.
    tickAt(start + 500);
    EXPECT_EQ(patchInfoRequests(), 2) << "Check Files started a run";
    EXPECT_TRUE(retryPatcher.fullCheck.load());
    EXPECT_EQ(retryPatcher.status.load(), UpdateStatus::Failed);

    // The waits go on from the player's run, and a check stays a check.
    tickAt(start + 500 + 1999);
    EXPECT_EQ(patchInfoRequests(), 2);
    // The wait counts from the check's failure at start+500. It is the second wait, 2,000 ms,
    // because this was the second failure.
    tickAt(start + 500 + 2000);
    EXPECT_EQ(patchInfoRequests(), 3);
    EXPECT_TRUE(retryPatcher.fullCheck.load()) << "the check the player asked for is tried again";
}

TEST_F(ControllerTest, OutsideAGameFolderOnlyTheCloseButtonWorks) {
    window.view = View::WrongFolder;
    patcher().linksText.set(allServers);
    window.menuButton.clicked = true;
    // In the wrong-folder view only close acts: the menu click is ignored and the links text is
    // not read.
    controllerTick(controller);
    window.firstTickDone = true;
    EXPECT_EQ(window.view, View::WrongFolder);
    EXPECT_FALSE(window.menuOpen);
    EXPECT_TRUE(window.siteLink.target.empty()) << "no links are parsed";
    // On ticks after the first, the notice marks no repaint.
    EXPECT_FALSE(tickRepaints()) << "the notice is painted once";
    window.closeButton.clicked = true;
    controllerTick(controller);
    EXPECT_FALSE(window.running);
}

}  // namespace
