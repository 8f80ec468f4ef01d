// launcher-preview: shows the launcher window in a chosen view with a
// made-up update state, without the controller, the network or the game.

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "patcher/patcher_snapshot.hpp"
#include "patcher/run_progress.hpp"
#include "settings/launcher_settings.hpp"
#include "ui/event_loop.hpp"
#include "ui/model/window_model.hpp"
#include "ui/screen.hpp"
#include "util/shared_text.hpp"

namespace {

// Set during static initialisation, before main runs, so the --first-frame timing starts near the
// start of main; steady_clock is used so wall-clock changes cannot skew it.
const auto processStart = std::chrono::steady_clock::now();

// The names --view accepts. main checks the chosen view against this list after parsing, and
// applyView handles each one by name, so a new view needs an entry in both places.
constexpr std::string_view views[] = {"main",  "menu",         "progress", "status", "message",
                                      "cause", "wrong-folder", "error",    "about",  "nickname"};

// The doubled %% in the help text prints a single percent sign, because the whole text is a printf
// format.
void printHelp() {
    std::printf(
        "Usage: launcher-preview [options]\n"
        "Opens the launcher window in one view with a made-up update state.\n\n"
        "Options:\n"
        "  --view NAME        main, menu, progress, status, message, cause,\n"
        "                     wrong-folder, error, about or nickname (default: main)\n"
        "  --screen WxH       pretend the primary screen has this size\n"
        "  --exit-after MS    close the window after MS milliseconds\n"
        "  --first-frame      close right after the first frame and print the time\n"
        "                     it took and the peak resident memory\n"
        "  --started-at NS    the process's start as nanoseconds since 1970 (e.g. from\n"
        "                     date +%%s%%N); --first-frame then counts from there\n"
        "  --data-folder DIR  accepted and ignored: the preview reads and writes no files\n"
        "  --help             show this text\n\n"
        "Once the chosen view's first frame is presented it prints \"painted VIEW\".\n");
}

// Peak resident memory of this process, in kB, from /proc.
long peakResidentKilobytes() {
    // Linux only: where /proc/self/status cannot be opened the first getline fails and the
    // function returns -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 matches only at the start, so this is a prefix test. For a line
        // "VmHWM:    5120 kB", atol skips the spaces after the six-character prefix and stops at "
        // kB", giving 5120.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    // No VmHWM line found; the callers print this as "-1 kB".
    return -1;
}

// Fakes one view's state directly in the model and the snapshot. A name not handled here changes
// nothing but the invalidation, and main rejects such names before calling it.
void applyView(WindowModel& model, PatcherSnapshot& engine, std::string_view view) {
    // Enables the modded and survival buttons, the check-files item and both links, while the RP
    // button stays disabled.
    const auto enablePlay = [&] {
        model.moddedServerButton.disabled = false;
        model.survivalServerButton.disabled = false;
        model.rpServerButton.disabled = true;
        model.checkFilesItem.disabled = false;
        model.siteLink.disabled = false;
        model.discordLink.disabled = false;
    };
    if (view == "main" || view == "menu") {
        enablePlay();
        model.statusText = "All files have been successfully updated!";
        // "main" and "menu" share one state and differ only in whether the menu is open.
        model.menuOpen = view == "menu";
        model.speedLimitLabel = "Speed: 2 MB/s";
    } else if (view == "progress") {
        // Three files in flight: the large one named, two of six done.
        RunProgress progress;
        progress.status = UpdateStatus::DownloadingFiles;
        progress.caption = "Downloading: weapons_pack.pbo";
        // Shifts by 20 give mebibytes: 5 MiB of a 20 MiB file at 2 MiB per second.
        progress.fileDone = 5u << 20;
        progress.fileTotal = 20u << 20;
        progress.fileBytesPerSecond = 2.0 * (1u << 20);
        progress.countsFiles = true;
        progress.filesDone = 2;
        progress.filesTotal = 6;
        progress.phase = PhaseBytes{12u << 20, 24u << 20, 4.0 * (1u << 20), 3};
        model.statusText.clear();
        model.upperBar.visible = true;
        // captionWithSpeed and filesAndBytesText build the two bar labels from this made-up
        // progress, so the preview shows the same wording a real run would.
        model.upperBar.label = captionWithSpeed(progress);
        model.upperBar.current = progress.fileDone;
        model.upperBar.total = progress.fileTotal;
        model.lowerBar.visible = true;
        model.lowerBar.label = filesAndBytesText(progress);
        model.lowerBar.current = progress.phase->done;
        model.lowerBar.total = progress.phase->total;
    } else if (view == "message") {
        model.statusText.clear();
        model.upperBar.visible = true;
        // Moves the upper bar into the lower bar's place in the layout, so a single bar sits under
        // the message line.
        model.upperBar.place(model.layout.lowerBar);
        model.upperBar.label = "Downloading: Launcher.exe (1.50 MB/s)";
        model.upperBar.current = 50;
        model.upperBar.total = 100;
        model.messageLineShown = true;
        model.messageLine = "Updating your launcher to v3.0.0.9";
    } else if (view == "cause") {
        model.statusText = "There is no internet connection!\nTry again later.";
        model.causeLine =
            "https://updates.kestrelmor.example/dayz/latest.txt: certificate not trusted: "
            "self-signed certificate";
    } else if (view == "wrong-folder") {
        model.view = View::WrongFolder;
    } else if (view == "error") {
        // The report is set on the snapshot rather than on the model, because the error view is
        // painted from the engine's state that is passed alongside the model.
        engine.reportText =
            "The following files could not be updated:\n\naddons/weapons_pack.pbo\n"
            "keys/kestrelmor.bikey\n\nContinue anyways or try again?";
        model.view = View::ErrorChoice;
    } else if (view == "about") {
        model.view = View::About;
    } else if (view == "nickname") {
        model.nickname.set("Ann");
        model.view = View::NicknameEntry;
    }
    // applyView runs after show has painted the default state, so the whole window is invalidated
    // to make the next paint redraw everything.
    model.invalidate(model.layout.windowRect);
}

}  // namespace

int main(int argc, char** argv) {
    std::string view = "main";
    long exitAfter = -1;
    bool firstFrame = false;
    long long startedAt = 0;
    ScreenOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        // An option that needs a value but comes last fails its check and falls into the
        // unknown-or-incomplete branch, which exits with 2.
        const bool hasValue = index + 1 < argc;
        if (argument == "--help" || argument == "-h") {
            printHelp();
            return 0;
        } else if (argument == "--view" && hasValue) {
            view = argv[++index];
        } else if (argument == "--screen" && hasValue) {
            int screenWidth = 0;
            int screenHeight = 0;
            // For "1920x1080" sscanf makes two conversions. Fewer conversions, or a zero or
            // negative side, exit with 2; text after the height is ignored.
            if (std::sscanf(argv[++index], "%dx%d", &screenWidth, &screenHeight) != 2 ||
                screenWidth <= 0 || screenHeight <= 0) {
                std::fprintf(stderr, "launcher-preview: --screen wants WIDTHxHEIGHT, got %s\n",
                             argv[index]);
                return 2;
            }
            // The pretend display gets a refresh rate of 60.
            options.display = DisplayMode{screenWidth, screenHeight, 60};
        } else if (argument == "--exit-after" && hasValue) {
            // atol turns a non-number into 0, which closes the window on the first tick. A
            // negative value keeps the window open, because tick checks for exitAfter >= 0.
            exitAfter = std::atol(argv[++index]);
        } else if (argument == "--first-frame") {
            firstFrame = true;
        } else if (argument == "--started-at" && hasValue) {
            // A value of 0, or one that does not parse, leaves the "after process start" line out.
            startedAt = std::atoll(argv[++index]);
        } else if (argument == "--data-folder" && hasValue) {
            // Skips the value.
            ++index;
        } else {
            std::fprintf(stderr, "launcher-preview: unknown or incomplete option %s (see --help)\n",
                         argv[index]);
            return 2;
        }
    }
    bool known = false;
    for (std::string_view name : views) {
        known = known || name == view;
    }
    if (!known) {
        std::fprintf(stderr, "launcher-preview: unknown view %s (see --help)\n", view.c_str());
        return 2;
    }
    try {
        // Screen's constructor throws std::logic_error when the window cannot be built; that is
        // caught below and ends with exit status 1.
        Screen screen(options);
        // Declared before the model and therefore destroyed after it, since the model is handed
        // this SharedText.
        SharedText nickname;
        WindowModel model(screen.layout(),
                          WindowTexts{screen.title(), std::string(LauncherSettings::aboutText)},
                          nickname);
        PatcherSnapshot engine;
        // show paints the default state before applyView runs, so --first-frame times the first
        // frame of the plain window whatever view was asked for.
        screen.show(model, engine);
        if (firstFrame) {
            const auto elapsed = std::chrono::duration<double, std::milli>(
                std::chrono::steady_clock::now() - processStart);
            std::printf("first frame: %.1f ms after start of main\n", elapsed.count());
            if (startedAt > 0) {
                // Subtracts the given start, in nanoseconds since the epoch, from the wall clock,
                // so this line also covers time spent before main.
                const auto sinceStart = std::chrono::system_clock::now().time_since_epoch() -
                                        std::chrono::nanoseconds(startedAt);
                std::printf("first frame: %.1f ms after process start\n",
                            std::chrono::duration<double, std::milli>(sinceStart).count());
            }
            std::printf("peak resident: %ld kB\n", peakResidentKilobytes());
            // Returns before applyView and the event loop; Screen's destructor then tears the
            // window down.
            return 0;
        }
        applyView(model, engine, view);
        // Scripts that photograph or drive the window wait for this line
        // rather than guessing how long the first frame takes.
        processPendingEvents(screen, model, [&] { return engine; });
        std::printf("painted %s\n", view.c_str());
        // stdout to a pipe is buffered, so without the flush a waiting script could miss "painted"
        // until the process ends.
        std::fflush(stdout);
        // The --exit-after delay counts from this point, after the chosen view is painted, not
        // from the start of the process.
        const auto shown = std::chrono::steady_clock::now();
        // Called by the event loop on each tick. Once exitAfter milliseconds have passed it clears
        // model.running; with exitAfter 0 the loop ends on its first tick.
        const auto tick = [&] {
            if (exitAfter >= 0 &&
                std::chrono::steady_clock::now() - shown >= std::chrono::milliseconds(exitAfter)) {
                model.running = false;
            }
        };
        // Both snapshot callbacks return engine by value, so the loop gets a copy of a snapshot
        // that never changes.
        runEventLoop(screen, model, EventLoopCalls{tick, [&] { return engine; }});
        // Reached only once the loop ends, as it does when model.running is cleared.
        std::printf("peak resident: %ld kB\n", peakResidentKilobytes());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launcher-preview: %s\n", error.what());
        return 1;
    }
    return 0;
}
