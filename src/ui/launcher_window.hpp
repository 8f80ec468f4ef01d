#pragma once
// The launcher's one window and every piece of its user-interface state:
// the widgets, the view flags, the layout metrics, the drawing kit and the
// Patcher it shows. Construction computes the size, position, scale and
// frame interval from the primary display, loads and scales the pictures
// once, lays out the widgets, opens the fonts, creates the data folder,
// loads the nickname and shows a borderless window; it either completes or
// throws std::logic_error ("Failed to create window!", "No font!",
// "No bold font!").
//
// The window does not decide anything: input handlers (ui/input.hpp) only
// change widget flags and view state, the controller tick of the caller acts
// on the `clicked` flags, and painting (ui/paint.hpp) only reads. Fields are
// public for those three. With RenderTarget::Surface no video subsystem is
// used: the frame is composed into `frameSurface`, for tests and benchmarks.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "patcher/patcher.hpp"
#include "ui/canvas.hpp"
#include "ui/dirty_region.hpp"
#include "ui/geometry.hpp"
#include "ui/image_button.hpp"
#include "ui/layout.hpp"
#include "ui/picture.hpp"
#include "ui/progress_bar.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

enum class RenderTarget { Window, Surface };

// The primary display as the size and frame rules see it.
struct DisplayMode {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t refreshRate = 0;  // 0 when unknown
};

struct WindowOptions {
    // Given to the Patcher the window creates.
    PatcherEnvironment patcher;
    // Instead of asking display 0 (tests, previews, the surface target).
    std::optional<DisplayMode> display;
    RenderTarget target = RenderTarget::Window;
    // Instead of the platform's data folder (tests).
    std::optional<std::filesystem::path> dataFolder;
};

// The environment variable that selects the accelerated renderer
// ("accelerated"); the software renderer starts faster and uses less memory.
inline constexpr const char* rendererVariable = "LAUNCHER_RENDERER";

class LauncherWindow {
public:
    explicit LauncherWindow(WindowOptions options = {});
    ~LauncherWindow();
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    // Marks a rectangle for repainting; the event loop repaints the whole
    // frame once.
    void invalidate(const Rectangle& rectangle) { repaint.invalidate(rectangle); }

    bool outsideGameFolder = false;
    bool running = false;
    SDL_Window* window = nullptr;
    std::string title;
    Picture siteImage;
    Picture discordImage;
    Picture siteHoverImage;
    Picture discordHoverImage;
    bool firstTickDone = false;

    ImageButton closeButton;
    ImageButton menuButton;
    ImageButton minimiseButton;
    ImageButton moddedServerButton;
    ImageButton survivalServerButton;
    ImageButton rpServerButton;
    ImageButton checkFilesItem;
    ImageButton aboutItem;
    ImageButton changeNickNameItem;
    ImageButton continueButton;
    ImageButton continueAnywayButton;
    ImageButton tryAgainButton;
    ProgressBar upperBar;
    ProgressBar lowerBar;
    LinkButton siteLink;
    LinkButton discordLink;

    std::string statusText = "Initializing...";
    std::array<PointF, 7> menuOutline{};
    bool menuOpen = false;
    bool overlayShown = false;
    bool errorChoiceShown = false;
    bool aboutShown = false;
    bool nickNameEntryShown = false;
    std::int32_t aboutScroll = 0;
    std::int32_t aboutLineCount = 0;
    bool thumbDragging = false;
    std::int32_t thumbGrabOffset = 0;

    Rectangle windowRect;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t refreshRate = 0;
    std::uint32_t frameInterval = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    float scale = 0.0f;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t titleBarHeight = 0;
    std::int32_t iconSize = 0;
    std::int32_t panelHeight = 0;
    std::int32_t panelTop = 0;
    std::int32_t margin = 0;
    std::int32_t textSize = 0;
    std::int32_t fontPixels = 0;
    std::int32_t barHeight = 0;
    Rectangle progressPanelRect;
    Rectangle contentRect;
    Rectangle dialogRect;
    bool messageLineShown = false;
    std::string messageLine;

    std::unique_ptr<Patcher> updateState;
    std::int32_t lastSpeedBytes = 0;
    double downloadSpeed = 0.0;
    std::int64_t lastSpeedTime = 0;

    // Everything of the layout, for the painting and the input.
    WindowLayout layout;
    DirtyRegion repaint;
    // Where the nickname file lives; created during construction.
    std::filesystem::path dataFolder;

    SDL_Renderer* renderer = nullptr;
    // The composed frame with RenderTarget::Surface; null otherwise.
    SDL_Surface* frameSurface = nullptr;
    std::unique_ptr<Canvas> canvas;

private:
    void construct(WindowOptions options);
    void release();
    void createRenderTarget(RenderTarget target);
    void loadWidgets();
    bool videoStarted_ = false;
};
