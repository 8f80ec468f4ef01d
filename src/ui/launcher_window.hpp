#pragma once
// The launcher's one window: the SDL window and renderer, the drawing kit,
// the widgets' pictures, the window model it shows and the Patcher.
// Construction computes the size, position, scale and frame interval from
// the primary display, loads and scales the pictures once, opens the fonts,
// makes the model from the computed layout, creates the data folder, loads
// the nickname and shows a borderless window; it either completes or throws
// std::logic_error ("Failed to create window!", "No font!", "No bold
// font!").
//
// The window does not decide anything: input handlers (ui/input.hpp) and
// the caller's controller change the model, and painting (ui/paint.hpp) only
// reads it. With RenderTarget::Surface no video subsystem is used: the frame
// is composed into `frameSurface`, for tests and benchmarks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "patcher/patcher.hpp"
#include "play/nickname.hpp"
#include "ui/canvas.hpp"
#include "ui/layout.hpp"
#include "ui/widget_pictures.hpp"
#include "ui/window_model.hpp"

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

    // Composes the model's frame and presents it.
    void paint();

    WindowPlacement placement;
    // Milliseconds between controller ticks.
    std::uint32_t frameInterval = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // The composed frame with RenderTarget::Surface; null otherwise.
    SDL_Surface* frameSurface = nullptr;
    std::unique_ptr<Canvas> canvas;
    WidgetPictures pictures;

    std::unique_ptr<Patcher> patcher;
    // Where the nickname file lives; created during construction.
    std::filesystem::path dataFolder;
    std::unique_ptr<Nickname> nickname;
    std::unique_ptr<WindowModel> model;

private:
    void construct(WindowOptions options);
    void release();
    void createRenderTarget(RenderTarget target, const std::string& title);
    void loadPictures();
    bool videoStarted_ = false;
};
