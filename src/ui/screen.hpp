#pragma once
// The screen of the launcher window: the SDL window and renderer (or a
// memory surface), the drawing kit, the widgets' pictures and the scaled
// background. Construction computes the size, position, scale and frame
// interval from the primary display, makes the window hidden, and loads and
// scales every picture and font once; it either completes or throws
// std::logic_error ("Failed to create window!", "No font!", "No bold
// font!"). show() then ties the window to the model it shows, paints the
// first frame and makes it visible.
//
// The screen decides nothing and owns no state of the window: it shows a
// WindowModel (ui/model/window_model.hpp) with the engine's snapshot, and answers
// the few questions only the display can (where the pointer is). With
// RenderTarget::Surface no video subsystem is used: the frame is composed
// into frameSurface(), for tests and benchmarks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/canvas.hpp"
#include "ui/model/layout.hpp"
#include "ui/widget_pictures.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct PatcherSnapshot;
class WindowModel;

enum class RenderTarget { Window, Surface };

// The primary display as the size and frame rules see it.
struct DisplayMode {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t refreshRate = 0;  // 0 when unknown
};

struct ScreenOptions {
    // Instead of asking display 0 (tests, previews, the surface target).
    std::optional<DisplayMode> display;
    RenderTarget target = RenderTarget::Window;
};

// The environment variable that selects the accelerated renderer
// ("accelerated"); the software renderer starts faster and uses less memory.
inline constexpr const char* rendererVariable = "LAUNCHER_RENDERER";

// The pointer as the controller's hover reset needs it: its position in
// window coordinates and whether the left button is held. `known` is false
// without a video subsystem.
struct WindowPointer {
    bool known = false;
    int x = 0;
    int y = 0;
    bool leftButtonDown = false;
};

class Screen {
public:
    explicit Screen(ScreenOptions options = {});
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    const WindowPlacement& placement() const { return placement_; }
    // The window's layout, computed once from its size.
    const WindowLayout& layout() const { return layout_; }
    // Milliseconds between controller ticks.
    std::uint32_t frameInterval() const { return frameInterval_; }
    // The window's title, as the task bar and the title strip show it.
    const std::string& title() const { return title_; }

    // Ties the window to the model (a press where the model moves the
    // window drags it), paints the first frame and shows the window. The
    // model must outlive the screen.
    void show(const WindowModel& model, const PatcherSnapshot& engine);
    // Composes the model's frame and presents it.
    void paint(const WindowModel& model, const PatcherSnapshot& engine);

    // The hand or the arrow over the window.
    void showHandCursor(bool hand);
    // Flashes the window (task bar entry) until it comes to the foreground.
    void flash();
    void minimise();
    WindowPointer pointer() const;

    // Null with RenderTarget::Surface.
    SDL_Window* window() const { return window_; }
    // The composed frame with RenderTarget::Surface; null otherwise.
    SDL_Surface* frameSurface() const { return frameSurface_; }
    Canvas& canvas() { return *canvas_; }
    const WidgetPictures& pictures() const { return pictures_; }

private:
    void construct(const ScreenOptions& options);
    void release();
    void createRenderTarget(RenderTarget target);
    void loadPictures();

    WindowPlacement placement_;
    WindowLayout layout_;
    std::uint32_t frameInterval_ = 0;
    std::string title_;
    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* frameSurface_ = nullptr;
    std::unique_ptr<Canvas> canvas_;
    WidgetPictures pictures_;
};
