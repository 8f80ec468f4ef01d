/*
 * Drives runEventLoop and processPendingEvents through SDL's real event queue, feeding it events
 * pushed by the fixture's helpers, and checks how Screen construction behaves with a chosen or
 * missing video driver. The fixture starts only SDL's event subsystem, so the queue works without
 * a display. screen, model, engine and nickname come from the WindowTest base. The loop tests rely
 * on its order: the tick runs, events are handled, a dirty frame is painted, and then the loop
 * waits.
 */
#include "ui/event_loop.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "resources/resource_table.hpp"
#include "support/environment.hpp"
#include "window_fixture.hpp"

namespace {

// SDL's event queue without a video subsystem, for the loop's routing.
class EventLoopTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Clears events left over from earlier tests so each test sees only what it pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        WindowTest::SetUp();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    static void push(const SDL_Event& event) {
        // SDL_PushEvent takes a non-const pointer, so a local copy is passed. An ASSERT failure
        // here only returns from this helper.
        SDL_Event copy = event;
        ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    }
    static void pushText(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event is zero-initialised and at most size-1 bytes are copied, so the text always
        // ends in a zero byte.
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
    const auto tick = [&] {
        ++ticks;
        // The quit event is queued during the first tick, so the loop must end before a second
        // tick runs.
        if (ticks == 1) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            push(quit);
        }
    };
    runEventLoop(*screen, *model, EventLoopCalls{tick, [this] { return engine; }});
    EXPECT_EQ(ticks, 1) << "the close message ends the wait and the loop";
    EXPECT_FALSE(model->running);
    EXPECT_TRUE(model->firstTickDone);
}

TEST_F(EventLoopTest, QuietIntervalsRunTheTickAndDirtyFramesArePaintedBeforeWaiting) {
    // The status box at (360, 463) shows the status text; emptied, the
    // background shows there.
    const Rgb before = pixel(360, 463);
    int ticks = 0;
    Rgb afterFirstTick;
    const auto tick = [&] {
        ++ticks;
        // The first tick empties the status text and invalidates its panel. The second tick
        // samples the pixel, which proves the repaint happened between the two ticks.
        if (ticks == 1) {
            model->statusText.clear();
            model->invalidate(model->layout.progressPanelRect);
        } else {
            afterFirstTick = pixel(360, 463);
            // Clearing running is what ends the loop in this test.
            model->running = false;
        }
    };
    runEventLoop(*screen, *model, EventLoopCalls{tick, [this] { return engine; }});
    EXPECT_EQ(ticks, 2) << "a quiet frame interval runs the next tick";
    EXPECT_FALSE(model->repaint.dirty) << "the dirty frame was repainted";
    // A tolerance of 0 counts any channel difference as a change.
    EXPECT_FALSE(near(afterFirstTick, before, 0))
        << "the frame changed before the second tick: " << describe(before);
}

TEST_F(EventLoopTest, KeyboardAndMouseEventsReachTheCurrentView) {
    model->view = View::NicknameEntry;
    nickname.set("");
    // From the two texts only "a", "(", "1" and ")" are accepted. The backspace then removes ")",
    // leaving "a(1".
    pushText("a\xC3\xA9(");  // the accented letter is refused
    pushText("1 )");         // the blank is refused
    pushKey(SDLK_BACKSPACE);
    processPendingEvents(*screen, *model, [this] { return engine; });
    EXPECT_EQ(nickname.get(), "a(1");
    pushKey(SDLK_RETURN);
    processPendingEvents(*screen, *model, [this] { return engine; });
    EXPECT_TRUE(model->continueButton.clicked) << "ENTER confirms the entry";

    model->view = View::Main;
    // (940, 10) is the close button. The press only marks it pressed, and the matching release
    // turns that into a click.
    pushButton(SDL_MOUSEBUTTONDOWN, 940, 10);
    processPendingEvents(*screen, *model, [this] { return engine; });
    EXPECT_TRUE(model->closeButton.pressed);
    pushButton(SDL_MOUSEBUTTONUP, 940, 10);
    processPendingEvents(*screen, *model, [this] { return engine; });
    EXPECT_TRUE(model->closeButton.clicked);
}

// The video driver for one test, given back afterwards.
class VideoDriver {
public:
    explicit VideoDriver(const char* name) {
        // Override priority takes precedence over the SDL_VIDEODRIVER environment variable. The
        // destructor resets the hint so later tests get the default driver again.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, name, SDL_HINT_OVERRIDE);
    }
    ~VideoDriver() { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }
};

TEST(WindowConstruction, RealWindowOnAHeadlessDriver) {
    // The offscreen driver has windows but no window manager: dragging is
    // not available there, which must not stop the window.
    VideoDriver driver("offscreen");
    Screen screen;
    SharedText nickname;
    WindowModel model(screen.layout(), WindowTexts{screen.title(), "About\n"}, nickname);
    // An empty snapshot is enough to show the window and start the model running.
    screen.show(model, PatcherSnapshot{});
    EXPECT_NE(screen.window(), nullptr);
    EXPECT_TRUE(model.running);
    EXPECT_GE(screen.placement().width, 853) << "the size rule ran on the reported display";
    EXPECT_GE(screen.frameInterval(), 16u);
    EXPECT_LE(screen.frameInterval(), 33u);
}

TEST(WindowConstruction, NoDisplayFailsInsteadOfAnInvisibleWindow) {
    // A device under /dev/dri could let a driver open a window without DISPLAY or WAYLAND_DISPLAY,
    // so the expected failure would not happen there.
    if (std::filesystem::exists("/dev/dri")) {
        GTEST_SKIP() << "this machine could show the window on its own screen";
    }
    EnvironmentOverride environment;
    environment.set("DISPLAY", std::nullopt);
    environment.set("WAYLAND_DISPLAY", std::nullopt);
    try {
        Screen screen;
        FAIL() << "a window nobody can see was made on the " << SDL_GetCurrentVideoDriver()
               << " driver";
    } catch (const std::logic_error& error) {
        // Both failure cases must produce this same message.
        EXPECT_STREQ(error.what(), "Failed to create window!");
    }
}

TEST(WindowConstruction, NoVideoFailsWithTheWindowMessage) {
    VideoDriver driver("no-such-driver");
    try {
        Screen screen;
        FAIL() << "a window was made without a video driver";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Failed to create window!");
    }
}

}  // namespace
