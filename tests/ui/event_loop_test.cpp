#include "ui/event_loop.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "resources/resource_table.hpp"
#include "window_fixture.hpp"

namespace {

// SDL's event queue without a video subsystem, for the loop's routing.
class EventLoopTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        WindowTest::SetUp();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    static void push(const SDL_Event& event) {
        SDL_Event copy = event;
        ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    }
    static void pushText(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        push(event);
    }
    static void pushKey(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        push(event);
    }
    static void pushButton(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        push(event);
    }
};

TEST_F(EventLoopTest, TickRunsFirstAndTheLoopEndsWhenTheWindowCloses) {
    int ticks = 0;
    runEventLoop(*window, [&] {
        ++ticks;
        if (ticks == 1) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            push(quit);
        }
    });
    EXPECT_EQ(ticks, 1) << "the close message ends the wait and the loop";
    EXPECT_FALSE(window->model->running);
    EXPECT_TRUE(window->model->firstTickDone);
}

TEST_F(EventLoopTest, QuietIntervalsRunTheTickAndDirtyFramesArePaintedBeforeWaiting) {
    // The status box at (360, 463) shows the status text; emptied, the
    // background shows there.
    const Rgb before = pixel(360, 463);
    int ticks = 0;
    Rgb afterFirstTick;
    runEventLoop(*window, [&] {
        ++ticks;
        if (ticks == 1) {
            window->model->statusText.clear();
            window->model->invalidate(window->model->layout.progressPanelRect);
        } else {
            afterFirstTick = pixel(360, 463);
            window->model->running = false;
        }
    });
    EXPECT_EQ(ticks, 2) << "a quiet frame interval runs the next tick";
    EXPECT_FALSE(window->model->repaint.dirty) << "the dirty frame was repainted";
    EXPECT_FALSE(near(afterFirstTick, before, 0))
        << "the frame changed before the second tick: " << describe(before);
}

TEST_F(EventLoopTest, KeyboardAndMouseEventsReachTheCurrentView) {
    window->model->view = View::NicknameEntry;
    window->nickname->text().set("");
    pushText("a\xC3\xA9(");  // the accented letter is refused
    pushText("1 )");         // the blank is refused
    pushKey(SDLK_BACKSPACE);
    processPendingEvents(*window);
    EXPECT_EQ(window->nickname->text().get(), "a(1");
    pushKey(SDLK_RETURN);
    processPendingEvents(*window);
    EXPECT_TRUE(window->model->continueButton.clicked) << "ENTER confirms the entry";

    window->model->view = View::Main;
    pushButton(SDL_MOUSEBUTTONDOWN, 940, 10);
    processPendingEvents(*window);
    EXPECT_TRUE(window->model->closeButton.pressed);
    pushButton(SDL_MOUSEBUTTONUP, 940, 10);
    processPendingEvents(*window);
    EXPECT_TRUE(window->model->closeButton.clicked);
}

TEST(WindowConstruction, DataFolderNicknameAndInitialState) {
    TemporaryFolder folder;
    const auto dataFolder = folder.path() / "Local" / "DayZ";
    {
        WindowOptions options;
        options.display = DisplayMode{1920, 1080, 0};
        options.target = RenderTarget::Surface;
        options.dataFolder = dataFolder;
        LauncherWindow window(std::move(options));
        EXPECT_TRUE(std::filesystem::is_directory(dataFolder))
            << "the data folder is made even without a nickname file";
        EXPECT_EQ(window.nickname->text().get(), "");
        EXPECT_EQ(window.frameInterval, 33u) << "an unknown refresh rate counts as 30 Hz";
        const WindowModel& model = *window.model;
        EXPECT_EQ(model.texts.title, "DayZ Kestrelmor");
        EXPECT_EQ(model.statusText, "Initializing...");
        EXPECT_TRUE(model.running);
        EXPECT_EQ(window.patcher->statusMessage.get(), "Initializing...");
        for (const ImageButton* disabled : std::initializer_list<const ImageButton*>{
                 &model.moddedServerButton, &model.survivalServerButton, &model.rpServerButton,
                 &model.checkFilesItem, static_cast<const ImageButton*>(&model.siteLink),
                 static_cast<const ImageButton*>(&model.discordLink)}) {
            EXPECT_TRUE(disabled->disabled) << "at (" << disabled->x << ", " << disabled->y << ")";
        }
        EXPECT_FALSE(model.closeButton.disabled);
        EXPECT_FALSE(model.aboutItem.disabled);
        EXPECT_EQ(model.upperBar.label, "Loading...");
        EXPECT_EQ(model.upperBar.total, 100u);
        EXPECT_FALSE(model.upperBar.visible);
        // Pictures are scaled once, at construction.
        const struct {
            const char* name;
            const CachedImage& image;
            int width, height;
        } pictures[] = {
            {"icon", window.pictures.of(WidgetId::CloseButton).normal, 30, 30},
            {"server plate", window.pictures.of(WidgetId::ModdedServerButton).normal, 224, 57},
            {"disabled plate", window.pictures.of(WidgetId::RpServerButton).disabled, 224, 57},
            {"link at a quarter of the scale", window.pictures.of(WidgetId::SiteLink).normal, 64,
             64},
            {"marker", window.pictures.marker, 56, 56},
            {"background", window.canvas->cachedBackground, 960, 540},
        };
        for (const auto& picture : pictures) {
            EXPECT_EQ(picture.image.width, picture.width) << picture.name;
            EXPECT_EQ(picture.image.height, picture.height) << picture.name;
        }
    }
    std::ofstream(dataFolder / "nickName", std::ios::binary) << "Ann\r\n";
    WindowOptions options;
    options.display = DisplayMode{1920, 1080, 60};
    options.target = RenderTarget::Surface;
    options.dataFolder = dataFolder;
    LauncherWindow window(std::move(options));
    EXPECT_EQ(window.nickname->text().get(), "Ann")
        << "the nickname is loaded while the window is made";
}

// The video driver for one test, given back afterwards.
class VideoDriver {
public:
    explicit VideoDriver(const char* name) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, name, SDL_HINT_OVERRIDE);
    }
    ~VideoDriver() { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }
};

TEST(WindowConstruction, RealWindowOnAHeadlessDriver) {
    // The offscreen driver has windows but no window manager: dragging is
    // not available there, which must not stop the window.
    VideoDriver driver("offscreen");
    TemporaryFolder folder;
    WindowOptions options;
    options.dataFolder = folder.path();
    LauncherWindow window(std::move(options));
    EXPECT_NE(window.window, nullptr);
    EXPECT_TRUE(window.model->running);
    EXPECT_GE(window.placement.width, 853) << "the size rule ran on the reported display";
    EXPECT_GE(window.frameInterval, 16u);
    EXPECT_LE(window.frameInterval, 33u);
}

TEST(WindowConstruction, NoDisplayFailsInsteadOfAnInvisibleWindow) {
    if (std::filesystem::exists("/dev/dri")) {
        GTEST_SKIP() << "this machine could show the window on its own screen";
    }
    // Each test runs in its own process, so the environment is ours.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    TemporaryFolder folder;
    WindowOptions options;
    options.dataFolder = folder.path();
    try {
        LauncherWindow window(std::move(options));
        FAIL() << "a window nobody can see was made on the " << SDL_GetCurrentVideoDriver()
               << " driver";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Failed to create window!");
    }
}

TEST(WindowConstruction, NoVideoFailsWithTheWindowMessage) {
    VideoDriver driver("no-such-driver");
    TemporaryFolder folder;
    WindowOptions options;
    options.dataFolder = folder.path();
    try {
        LauncherWindow window(std::move(options));
        FAIL() << "a window was made without a video driver";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Failed to create window!");
    }
}

}  // namespace
