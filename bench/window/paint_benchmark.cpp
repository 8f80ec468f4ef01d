// Time of one full paint of the launcher window in each view, composed by
// the software renderer into a memory surface, next to a reference: one
// full-frame copy of the background alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "patcher/patcher_snapshot.hpp"
#include "settings/launcher_settings.hpp"
#include "ui/model/window_model.hpp"
#include "ui/screen.hpp"
#include "util/shared_text.hpp"

namespace {

// Each figure is the median of this many runs, so a few slow rounds from scheduling or cache
// warm-up do not move it.
constexpr int rounds = 300;

// Runs `work` rounds times and returns the middle of the sorted samples in milliseconds; with 300
// samples that is index 150, the upper of the two middle ones.
double medianMilliseconds(const std::function<void()>& work) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // An optional argument sets the screen height, and the width follows at 16:9: 1080 gives 1920
    // and 720 gives 1280; atoi on a non-number gives 0.
    int screenHeight = 1080;
    if (argc == 2) {
        screenHeight = std::atoi(argv[1]);
    }
    Screen screen(
        ScreenOptions{DisplayMode{screenHeight * 16 / 9, screenHeight, 60}, RenderTarget::Surface});
    SharedText nickname;
    WindowModel model(screen.layout(),
                      WindowTexts{screen.title(), std::string(LauncherSettings::aboutText)},
                      nickname);
    const PatcherSnapshot engine;
    std::printf("window %d x %d, median of %d paints\n", model.layout.width, model.layout.height,
                rounds);

    // The reference only copies the cached background and presents it, the least any full paint
    // has to do.
    const double reference = medianMilliseconds([&] {
        screen.canvas().drawImage(screen.canvas().cachedBackground, 0, 0);
        screen.canvas().present();
    });
    std::printf("  %-28s %7.3f ms\n", "reference: background copy", reference);

    struct Scene {
        const char* name;
        std::function<void()> apply;
    };
    // The scenes are applied in order to one model, and each keeps what the one before it set: the
    // bars stay visible under the menu and the About view, and the About scene closes the menu
    // that the scene before it opened, so reordering them changes what is painted.
    const Scene views[] = {
        {"main view, status box", [&] { model.statusText = "Checking for updates..."; }},
        {"main view, progress bars",
         [&] {
             model.statusText.clear();
             model.upperBar.visible = model.lowerBar.visible = true;
             model.upperBar.label = "Downloading: weapons_pack.pbo (2.00 MB/s)";
             model.upperBar.current = 40;
             model.lowerBar.label = "File 3 of 12";
         }},
        {"menu open", [&] { model.menuOpen = true; }},
        {"About overlay",
         [&] {
             model.menuOpen = false;
             model.view = View::About;
         }},
    };
    for (const Scene& view : views) {
        view.apply();
        // Every paint gets the same default-built engine snapshot, so only the model's view state
        // differs from row to row.
        const double paint = medianMilliseconds([&] { screen.paint(model, engine); });
        std::printf("  %-28s %7.3f ms  (%.1f x reference)\n", view.name, paint, paint / reference);
    }
    return 0;
}
