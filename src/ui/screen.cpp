/*
 * Builds the launcher window's screen and paints frames onto it. Construction starts the
 * background artwork decoding on a thread, asks SDL for the display unless a mode is given, and
 * derives the frame interval, placement, title and layout. It then creates a hidden window, or a
 * memory surface with a software renderer, loads the widget pictures and finally builds the Canvas
 * around the fonts and the scaled artwork. A throw at any step runs release, which frees pictures,
 * canvas, renderer, surface, window and the video subsystem in that order. After construction,
 * show ties the window to a model and makes it visible, and paint composes and presents each
 * frame.
 */
#include "ui/screen.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "resources/resource_table.hpp"
#include "ui/model/input.hpp"
#include "ui/model/window_model.hpp"
#include "ui/paint.hpp"

namespace {

// Asks about display 0. If SDL fails, the mode stays all zero, and a refresh rate of 0 means
// unknown.
DisplayMode primaryDisplayMode() {
    DisplayMode mode;
    SDL_DisplayMode current{};
    if (SDL_GetDesktopDisplayMode(0, &current) == 0) {
        mode.screenWidth = current.w;
        mode.screenHeight = current.h;
        mode.refreshRate = current.refresh_rate;
    }
    return mode;
}

// Reads the environment on every call. Only the exact value "accelerated" selects the accelerated
// renderer; an unset variable or any other value means software.
bool acceleratedRendererWanted() {
    const char* value = std::getenv(rendererVariable);
    return value != nullptr && std::string_view(value) == "accelerated";
}

// SDL calls this with the pressed point in window coordinates; data is the model passed to show. A
// draggable answer lets the system move the borderless window.
SDL_HitTestResult hitTest(SDL_Window*, const SDL_Point* area, void* data) {
    const auto* model = static_cast<const WindowModel*>(data);
    return isDraggableAt(*model, area->x, area->y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// The title keeps at most 127 characters, as the window's title buffer did.
std::string limitedTitle(std::string_view text) {
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). It stops at the 128th
    // lead byte, so the cut never splits a sequence. For example, 130 two-byte "é" characters keep
    // 127 of them, which is 254 bytes.
    std::size_t characters = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        if ((static_cast<unsigned char>(text[position]) & 0xC0) != 0x80) {
            if (characters == 127) {
                break;
            }
            ++characters;
        }
        ++position;
    }
    return std::string(text.substr(0, position));
}

// The artwork is by far the largest picture. It is decoded on a thread of
// its own from the start, while the display is asked, the window made and
// the other pictures loaded, and scaled there as soon as the scale is known.
class BackgroundLoader {
public:
    // The thread starts in the initialiser; thread_ is declared last so every other member is
    // built before run uses it.
    BackgroundLoader() : thread_([this] { run(); }) {}
    // A construction that fails before the scale is known ends the thread
    // without scaling.
    ~BackgroundLoader() {
        // Wakes a run still waiting for the scale. Scale 0 makes it skip scaling, and if the real
        // scale was already given this call changes nothing.
        provideScale(0.0f);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    BackgroundLoader(const BackgroundLoader&) = delete;
    BackgroundLoader& operator=(const BackgroundLoader&) = delete;

    // Only the first call counts, so the destructor's scale of 0 never overrides a scale that was
    // already provided.
    void provideScale(float scale) {
        std::lock_guard lock(mutex_);
        if (!scaleKnown_) {
            scale_ = scale;
            scaleKnown_ = true;
            scaleSet_.notify_one();
        }
    }

    // Joining waits for the decoding and the scaling to finish. After the join the thread is no
    // longer joinable, so the destructor skips its own join.
    Picture take() {
        thread_.join();
        return std::move(result_);
    }

private:
    void run() {
        // Decoding runs before the wait, so it overlaps the display query and the window creation.
        // A failed decode gives null, which scalePicture turns into a null result.
        Picture decoded = decodePng(findResource(ResourceKind::Png, resource_id::background));
        float scale = 0.0f;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers a scale provided before the wait began as well as spurious
            // wakeups.
            scaleSet_.wait(lock, [this] { return scaleKnown_; });
            scale = scale_;
        }
        // With scale 0, result_ stays null and the decoded picture is freed when run returns.
        if (scale > 0.0f) {
            result_ = scalePicture(std::move(decoded), scale, scale);
        }
    }

    // Guards scaleKnown_ and scale_. result_ is written only by the thread and read in take only
    // after the join.
    std::mutex mutex_;
    std::condition_variable scaleSet_;
    bool scaleKnown_ = false;
    float scale_ = 0.0f;
    Picture result_;
    std::thread thread_;  // last: everything above exists before it starts
};

}  // namespace

// A constructor that throws never reaches the destructor, so release is called here to free what
// was made before the failure.
Screen::Screen(ScreenOptions options) {
    try {
        construct(options);
    } catch (...) {
        // A screen that fails half-way gives back what it had made.
        release();
        throw;
    }
}

void Screen::construct(const ScreenOptions& options) {
    IMG_Init(IMG_INIT_PNG);
    // Starts decoding the artwork at once. As a local, it provides scale 0 and joins its thread in
    // its destructor before any exception leaves construct.
    BackgroundLoader background;

    if (options.target == RenderTarget::Window) {
        // SDL reads this hint when video starts, so it is set before SDL_InitSubSystem.
        if (!acceleratedRendererWanted()) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            throw std::logic_error("Failed to create window!");
        }
        // Set only after a successful start, so release quits only a subsystem that was actually
        // started.
        videoStarted_ = true;
        // Without a display SDL falls back to an invisible offscreen one on
        // its own; a launcher that nobody can see or close is worse than
        // the error. A driver asked for by name (tests) is taken as it is.
        const std::string_view driver = SDL_GetCurrentVideoDriver();
        if (SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr &&
            (driver == "offscreen" || driver == "dummy")) {
            throw std::logic_error("Failed to create window!");
        }
    }
    // A given display wins. Otherwise the window target asks SDL, while the surface target, having
    // no video, uses an all-zero mode.
    const DisplayMode display = options.display.value_or(
        options.target == RenderTarget::Window ? primaryDisplayMode() : DisplayMode{});
    frameInterval_ = frameIntervalFor(display.refreshRate);
    placement_ = placeWindow(display.screenWidth, display.screenHeight);

    // Passed on as soon as the placement gives the scale, so the artwork scales while the window
    // and the other pictures are made.
    background.provideScale(placement_.scale);

    // The title is ready before createRenderTarget passes it to SDL_CreateWindow.
    title_ = limitedTitle(resourceString(resource_id::windowTitle));
    layout_ = computeLayout(placement_.width, placement_.height);

    // Textures belong to a renderer, so the target exists before the
    // pictures are made drawable; it is shown only once they are.
    createRenderTarget(options.target);
    loadPictures();
    // background.take() blocks until the artwork thread is done, which puts that wait as late as
    // possible, after all the other loading.
    canvas_ = std::make_unique<Canvas>(
        renderer_, layout_.fontPixels, findResource(ResourceKind::Font, resource_id::regularFont),
        findResource(ResourceKind::Font, resource_id::boldFont), background.take());
}

Screen::~Screen() {
    release();
}

void Screen::show(const WindowModel& model, const PatcherSnapshot& engine) {
    if (window_ != nullptr) {
        // Fails on drivers without window management (dummy, offscreen):
        // the window then simply cannot be dragged.
        SDL_SetWindowHitTest(window_, hitTest, const_cast<WindowModel*>(&model));
        SDL_ShowWindow(window_);
        SDL_StartTextInput();
    }
    // Runs for both targets; with a surface target only this paint happens.
    paint(model, engine);
}

void Screen::paint(const WindowModel& model, const PatcherSnapshot& engine) {
    paintWindow(*canvas_, pictures_, model, engine);
    canvas_->present();
}

void Screen::showHandCursor(bool hand) {
    // Either cursor may be null, in which case nothing changes. The cursor is set only when it
    // differs from the current one.
    SDL_Cursor* wanted = hand ? canvas_->handCursor : canvas_->arrowCursor;
    if (wanted != nullptr && SDL_GetCursor() != wanted) {
        SDL_SetCursor(wanted);
    }
}

void Screen::flash() {
    if (window_ != nullptr) {
        SDL_FlashWindow(window_, SDL_FLASH_UNTIL_FOCUSED);
    }
}

void Screen::minimise() {
    if (window_ != nullptr) {
        SDL_MinimizeWindow(window_);
    }
}

// Converts the global pointer position into window coordinates by subtracting the window's
// position, so the result holds even when the pointer is outside the window. Without a window,
// known stays false.
WindowPointer Screen::pointer() const {
    WindowPointer state;
    if (window_ == nullptr) {
        return state;
    }
    int globalX = 0;
    int globalY = 0;
    const Uint32 buttons = SDL_GetGlobalMouseState(&globalX, &globalY);
    int windowX = 0;
    int windowY = 0;
    SDL_GetWindowPosition(window_, &windowX, &windowY);
    state.known = true;
    state.x = globalX - windowX;
    state.y = globalY - windowY;
    state.leftButtonDown = (buttons & SDL_BUTTON_LMASK) != 0;
    return state;
}

// Every handle is nulled and the flag cleared after it is freed, so release works on a partly
// built screen and a second call does nothing.
void Screen::release() {
    // Textures go before their renderer, which would free them under the
    // painting's feet.
    pictures_ = {};
    // The canvas holds textures and cursors of its own, so it too goes before the renderer.
    canvas_.reset();
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (frameSurface_ != nullptr) {
        SDL_FreeSurface(frameSurface_);
        frameSurface_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted_ = false;
    }
}

void Screen::createRenderTarget(RenderTarget target) {
    const std::int32_t width = placement_.width;
    const std::int32_t height = placement_.height;
    // The surface target has no window: a 32-bit ARGB8888 surface with a software renderer drawing
    // into it.
    if (target == RenderTarget::Surface) {
        frameSurface_ =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = frameSurface_ == nullptr ? nullptr : SDL_CreateSoftwareRenderer(frameSurface_);
        if (renderer_ == nullptr) {
            throw std::logic_error("Failed to create window!");
        }
        return;
    }
    // Created hidden; show makes it visible after the first paint, so the window never appears
    // empty. Borderless, so dragging relies on hitTest.
    window_ = SDL_CreateWindow(title_.c_str(), placement_.left, placement_.top, width, height,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) {
        throw std::logic_error("Failed to create window!");
    }
    // The accelerated renderer is tried only on request; if it is not wanted or fails, the
    // software renderer is used.
    if (acceleratedRendererWanted()) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    }
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        throw std::logic_error("Failed to create window!");
    }
}
void Screen::loadPictures() {
    // Pictures shared by several states or widgets are scaled and made
    // drawable once.
    std::map<int, CachedImage> images;
    // The cache is keyed by resource id alone, so the first scale used for an id is kept; the link
    // pictures use ids of their own. std::map nodes stay put, so references returned earlier
    // remain valid as entries are added.
    const auto image = [&](int id, float scale) -> const CachedImage& {
        auto found = images.find(id);
        if (found == images.end()) {
            found = images.emplace(id, makeCachedImage(renderer_, loadScaledPng(id, scale, scale)))
                        .first;
        }
        return found->second;
    };
    namespace id = resource_id;
    struct WidgetResources {
        WidgetId widget;
        int normal, hover, pressed, disabled;
    };
    // The columns are normal, hover, pressed and disabled. Widgets without a disabled picture
    // reuse normal or pressed, and the three server buttons share serverDisabled.
    const WidgetResources table[] = {
        {WidgetId::CloseButton, id::closeNormal, id::closeHover, id::closePressed, id::closeNormal},
        {WidgetId::MenuButton, id::menuNormal, id::menuHover, id::menuPressed, id::menuPressed},
        {WidgetId::MinimiseButton, id::minimiseNormal, id::minimiseHover, id::minimisePressed,
         id::minimiseNormal},
        {WidgetId::ModdedServerButton, id::moddedServerNormal, id::moddedServerHover,
         id::moddedServerPressed, id::serverDisabled},
        {WidgetId::SurvivalServerButton, id::survivalServerNormal, id::survivalServerHover,
         id::survivalServerPressed, id::serverDisabled},
        {WidgetId::RpServerButton, id::rpServerNormal, id::rpServerHover, id::rpServerPressed,
         id::serverDisabled},
        {WidgetId::SiteLink, id::webLinkNormal, id::webLinkHover, id::webLinkNormal,
         id::webLinkNormal},
        {WidgetId::DiscordLink, id::discordLinkNormal, id::discordLinkHover, id::discordLinkNormal,
         id::discordLinkNormal},
        {WidgetId::CheckFilesItem, id::checkFilesNormal, id::checkFilesHover, id::checkFilesPressed,
         id::checkFilesPressed},
        {WidgetId::ChangeNicknameItem, id::changeNicknameNormal, id::changeNicknameHover,
         id::changeNicknamePressed, id::changeNicknamePressed},
        {WidgetId::AboutItem, id::aboutNormal, id::aboutHover, id::aboutPressed, id::aboutPressed},
        {WidgetId::SpeedLimitItem, id::speedLimitNormal, id::speedLimitHover, id::speedLimitPressed,
         id::speedLimitPressed},
        {WidgetId::OpenLogItem, id::openLogNormal, id::openLogHover, id::openLogPressed,
         id::openLogPressed},
        {WidgetId::ContinueButton, id::continueNormal, id::continueHover, id::continuePressed,
         id::continuePressed},
        {WidgetId::ContinueAnywayButton, id::continueNormal, id::continueHover, id::continuePressed,
         id::continuePressed},
        {WidgetId::TryAgainButton, id::tryAgainNormal, id::tryAgainHover, id::tryAgainPressed,
         id::tryAgainPressed},
    };
    for (const WidgetResources& row : table) {
        // The link pictures are drawn at a quarter of the scale.
        const bool link = row.widget == WidgetId::SiteLink || row.widget == WidgetId::DiscordLink;
        // For a placement scale of 1.5, the link pictures are scaled by 0.375.
        const float scale = link ? placement_.scale * 0.25f : placement_.scale;
        ButtonPictures& button = pictures_.of(row.widget);
        button.normal = image(row.normal, scale);
        button.hover = image(row.hover, scale);
        button.pressed = image(row.pressed, scale);
        button.disabled = image(row.disabled, scale);
    }
    // The progress marker is scaled at the full placement scale and cached like the widget
    // pictures.
    pictures_.marker = image(id::progressMarker, placement_.scale);
}
