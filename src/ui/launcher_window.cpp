/*
 * Builds and tears down the launcher window. Construction runs in a fixed order: the background
 * artwork starts decoding on its own thread, the display mode gives the size, position and scale,
 * the scale is handed to that thread, the layout is copied into the window's fields, the render
 * target and widget pictures are made, and the canvas takes the scaled artwork. Then the data
 * folder and nickname are set up, and the window is shown and painted. When construct throws,
 * release frees textures, canvas, renderer, surface, window and the video subsystem in that order,
 * and the exception goes on.
 */
#include "ui/launcher_window.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "net/http_transfer.hpp"
#include "platform/paths.hpp"
#include "play/nickname.hpp"
#include "resources/resource_table.hpp"
#include "ui/input.hpp"
#include "ui/paint.hpp"
#include "util/file_system.hpp"

namespace {

// Asks SDL for display 0's desktop mode; if that call fails, the zero sizes and zero refresh rate
// of a default DisplayMode come back.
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

// Only the exact value "accelerated" counts; an unset, empty or different value means the software
// renderer. Both the framebuffer hint and the renderer choice read this.
bool acceleratedRendererWanted() {
    const char* value = std::getenv(rendererVariable);
    return value != nullptr && std::string_view(value) == "accelerated";
}

// SDL calls this with the LauncherWindow registered in construct as data; points that
// isDraggableAt accepts are reported draggable, so the system moves the borderless window.
SDL_HitTestResult hitTest(SDL_Window*, const SDL_Point* area, void* data) {
    const auto* window = static_cast<const LauncherWindow*>(data);
    return isDraggableAt(*window, area->x, area->y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// The title keeps at most 127 characters, as the window's title buffer did.
std::string limitedTitle(std::string_view text) {
    // Counts code points, not bytes: a byte of the form 10xxxxxx is a UTF-8 continuation and is
    // not counted. The loop stops at the lead byte of the 128th character, so no character is
    // split; with 130 two-byte characters position stops at 254, keeping 127.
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
    // The thread starts in the initializer and runs run(), which decodes first and then waits for
    // provideScale.
    BackgroundLoader() : thread_([this] { run(); }) {}
    // A construction that fails before the scale is known ends the thread
    // without scaling.
    ~BackgroundLoader() {
        // A scale of 0 wakes a run() still waiting, and it skips scaling; if a scale was already
        // given this does nothing. After take() the thread is no longer joinable, so no second
        // join happens.
        provideScale(0.0f);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    BackgroundLoader(const BackgroundLoader&) = delete;
    BackgroundLoader& operator=(const BackgroundLoader&) = delete;

    // Only the first call takes effect, so the destructor's 0 cannot overwrite a real scale.
    void provideScale(float scale) {
        std::lock_guard lock(mutex_);
        if (!scaleKnown_) {
            scale_ = scale;
            scaleKnown_ = true;
            scaleSet_.notify_one();
        }
    }

    // Blocks until run() ends, so it must follow provideScale or it waits forever. The result is
    // empty when the scale was not positive.
    Picture take() {
        thread_.join();
        return std::move(result_);
    }

private:
    void run() {
        // Decoding runs without the lock, overlapping the main thread's setup.
        Picture decoded = decodePng(findResource(ResourceKind::Png, resource_id::background));
        float scale = 0.0f;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers a scale given before run() reaches the wait, as well as
            // spurious wakeups.
            scaleSet_.wait(lock, [this] { return scaleKnown_; });
            scale = scale_;
        }
        if (scale > 0.0f) {
            result_ = scalePicture(std::move(decoded), scale, scale);
        }
    }

    std::mutex mutex_;
    std::condition_variable scaleSet_;
    bool scaleKnown_ = false;
    float scale_ = 0.0f;
    Picture result_;
    std::thread thread_;  // last: everything above exists before it starts
};

}  // namespace

// The destructor does not run when a constructor throws, so construct is wrapped here and release
// frees whatever was made before the failure.
LauncherWindow::LauncherWindow(WindowOptions options) {
    try {
        construct(std::move(options));
    } catch (...) {
        // A window that fails half-way gives back what it had made.
        release();
        throw;
    }
}

void LauncherWindow::construct(WindowOptions options) {
    IMG_Init(IMG_INIT_PNG);
    // A local of construct: if anything throws before take(), its destructor passes scale 0 and
    // joins the thread before the exception leaves.
    BackgroundLoader background;
    initHttpTransfer();
    updateState = std::make_unique<Patcher>(std::move(options.patcher));

    if (options.target == RenderTarget::Window) {
        // Set before the video subsystem starts, so the framebuffer hint applies to it.
        if (!acceleratedRendererWanted()) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            throw std::logic_error("Failed to create window!");
        }
        videoStarted_ = true;
        // Without a display SDL falls back to an invisible offscreen one on
        // its own; a launcher that nobody can see or close is worse than
        // the error. A driver asked for by name (tests) is taken as it is.
        const std::string_view driver = SDL_GetCurrentVideoDriver();
        // A null hint means no driver was named, so only a driver SDL picked by itself is refused.
        if (SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr &&
            (driver == "offscreen" || driver == "dummy")) {
            throw std::logic_error("Failed to create window!");
        }
    }
    // A given display overrides the query; without one, only the window target asks SDL, and the
    // surface target gets zeros.
    const DisplayMode display = options.display.value_or(
        options.target == RenderTarget::Window ? primaryDisplayMode() : DisplayMode{});
    refreshRate = clampRefreshRate(display.refreshRate);
    frameInterval = frameIntervalFor(refreshRate);
    screenWidth = display.screenWidth;
    screenHeight = display.screenHeight;
    const WindowPlacement placement = placeWindow(screenWidth, screenHeight);
    width = placement.width;
    height = placement.height;
    scale = placement.scale;
    left = placement.left;
    top = placement.top;

    // Must follow placement: the loader thread waits for this value before scaling the artwork.
    background.provideScale(scale);

    title = limitedTitle(resourceString(resource_id::windowTitle));

    layout = computeLayout(width, height);
    windowRect = layout.windowRect;
    titleBarHeight = layout.titleBarHeight;
    iconSize = layout.iconSize;
    textSize = layout.textSize;
    fontPixels = layout.fontPixels;
    panelHeight = layout.panelHeight;
    panelTop = layout.panelTop;
    margin = layout.margin;
    barHeight = layout.barHeight;
    contentRect = layout.contentRect;
    dialogRect = layout.dialogRect;
    progressPanelRect = layout.progressPanelRect;
    menuOutline = layout.menuOutline;

    // Textures belong to a renderer, so the target exists before the
    // pictures are made drawable; it is shown only once they are.
    createRenderTarget(options.target);
    // Needs the renderer from the line above, since the cached images are made for it.
    loadWidgets();
    canvas = std::make_unique<Canvas>(renderer, width, height, fontPixels,
                                      findResource(ResourceKind::Font, resource_id::regularFont),
                                      findResource(ResourceKind::Font, resource_id::boldFont),
                                      background.take());

    dataFolder = options.dataFolder.value_or(::dataFolder());
    // An empty path skips folder creation; the nickname is still loaded from it.
    if (!dataFolder.empty()) {
        createDirectories(dataFolder.string() + "/");
    }
    loadNickname(dataFolder);

    // Null with the surface target, so hit testing, showing and text input apply only to a real
    // window.
    if (window != nullptr) {
        // Fails on drivers without window management (dummy, offscreen):
        // the window then simply cannot be dragged.
        SDL_SetWindowHitTest(window, hitTest, this);
        SDL_ShowWindow(window);
        SDL_StartTextInput();
    }
    // The first frame is painted before running is set.
    paintWindow(*this);
    running = true;
}

LauncherWindow::~LauncherWindow() {
    release();
}

// Every handle is checked before it is freed and nulled afterwards, and the video flag is cleared,
// so release copes with a window that was only partly built.
void LauncherWindow::release() {
    // Textures go before their renderer, which would free them under the
    // widgets' feet.
    for (ImageButton* button : std::initializer_list<ImageButton*>{
             &closeButton, &menuButton, &minimiseButton, &moddedServerButton, &survivalServerButton,
             &rpServerButton, &checkFilesItem, &aboutItem, &changeNickNameItem, &continueButton,
             &continueAnywayButton, &tryAgainButton, &siteLink, &discordLink}) {
        button->normalImage = {};
        button->hoverImage = {};
        button->pressedImage = {};
        button->disabledImage = {};
    }
    upperBar.marker = {};
    lowerBar.marker = {};
    canvas.reset();
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (frameSurface != nullptr) {
        SDL_FreeSurface(frameSurface);
        frameSurface = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted_ = false;
    }
}

void LauncherWindow::createRenderTarget(RenderTarget target) {
    // The surface target draws with a software renderer into an ARGB8888 surface of the window's
    // size and makes no window.
    if (target == RenderTarget::Surface) {
        frameSurface =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = frameSurface == nullptr ? nullptr : SDL_CreateSoftwareRenderer(frameSurface);
        if (renderer == nullptr) {
            throw std::logic_error("Failed to create window!");
        }
        return;
    }
    window = SDL_CreateWindow(title.c_str(), left, top, width, height,
                              SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        throw std::logic_error("Failed to create window!");
    }
    // The accelerated renderer is tried only when asked for; if it cannot be made, the software
    // renderer is tried next.
    if (acceleratedRendererWanted()) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    }
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        throw std::logic_error("Failed to create window!");
    }
}

void LauncherWindow::loadWidgets() {
    // Pictures shared by several states or widgets are scaled and made
    // drawable once.
    std::map<int, CachedImage> images;
    // Caches by resource id: an id used for several states or widgets is loaded, scaled and made
    // drawable once, e.g. the close button's normal picture also serves as its disabled one.
    const auto image = [&](int id) -> const CachedImage& {
        auto found = images.find(id);
        if (found == images.end()) {
            found = images.emplace(id, makeCachedImage(renderer, loadScaledPng(id, scale, scale)))
                        .first;
        }
        return found->second;
    };
    const auto setUp = [&](ImageButton& button, int normal, int hover, int pressed, int disabled,
                           const ButtonBox& box) {
        button.normalImage = image(normal);
        button.hoverImage = image(hover);
        button.pressedImage = image(pressed);
        button.disabledImage = image(disabled);
        button.place(box);
        // Every widget marks the same shared repaint region.
        button.repaint = &repaint;
    };
    namespace id = resource_id;
    setUp(closeButton, id::closeNormal, id::closeHover, id::closePressed, id::closeNormal,
          layout.closeButton);
    setUp(menuButton, id::menuNormal, id::menuHover, id::menuPressed, id::menuPressed,
          layout.menuButton);
    setUp(minimiseButton, id::minimiseNormal, id::minimiseHover, id::minimisePressed,
          id::minimiseNormal, layout.minimiseButton);
    setUp(moddedServerButton, id::moddedServerNormal, id::moddedServerHover,
          id::moddedServerPressed, id::serverDisabled, layout.moddedServerButton);
    setUp(survivalServerButton, id::survivalServerNormal, id::survivalServerHover,
          id::survivalServerPressed, id::serverDisabled, layout.survivalServerButton);
    setUp(rpServerButton, id::rpServerNormal, id::rpServerHover, id::rpServerPressed,
          id::serverDisabled, layout.rpServerButton);
    setUp(checkFilesItem, id::checkFilesNormal, id::checkFilesHover, id::checkFilesPressed,
          id::checkFilesPressed, layout.checkFilesItem);
    setUp(aboutItem, id::aboutNormal, id::aboutHover, id::aboutPressed, id::aboutPressed,
          layout.aboutItem);
    setUp(changeNickNameItem, id::changeNicknameNormal, id::changeNicknameHover,
          id::changeNicknamePressed, id::changeNicknamePressed, layout.changeNickNameItem);
    setUp(continueButton, id::continueNormal, id::continueHover, id::continuePressed,
          id::continuePressed, layout.continueButton);
    setUp(continueAnywayButton, id::continueNormal, id::continueHover, id::continuePressed,
          id::continuePressed, layout.continueAnywayButton);
    setUp(tryAgainButton, id::tryAgainNormal, id::tryAgainHover, id::tryAgainPressed,
          id::tryAgainPressed, layout.tryAgainButton);
    continueButton.slack = layout.continueSlack;
    continueAnywayButton.slack = layout.continueAnywaySlack;
    // The server buttons, the check-files item and both links start disabled.
    moddedServerButton.disabled = true;
    survivalServerButton.disabled = true;
    rpServerButton.disabled = true;
    checkFilesItem.disabled = true;

    // Link pictures are scaled to a quarter of the window scale and kept outside the cache; each
    // link uses its normal picture for the pressed and disabled states too.
    const float linkScale = scale * 0.25f;
    siteImage = loadScaledPng(id::webLinkNormal, linkScale, linkScale);
    siteHoverImage = loadScaledPng(id::webLinkHover, linkScale, linkScale);
    discordImage = loadScaledPng(id::discordLinkNormal, linkScale, linkScale);
    discordHoverImage = loadScaledPng(id::discordLinkHover, linkScale, linkScale);
    const CachedImage site = makeCachedImage(renderer, siteImage);
    const CachedImage siteHover = makeCachedImage(renderer, siteHoverImage);
    const CachedImage discord = makeCachedImage(renderer, discordImage);
    const CachedImage discordHover = makeCachedImage(renderer, discordHoverImage);
    for (auto [link, normal, hover, box] :
         {std::tuple{&siteLink, &site, &siteHover, layout.siteLink},
          std::tuple{&discordLink, &discord, &discordHover, layout.discordLink}}) {
        link->normalImage = *normal;
        link->hoverImage = *hover;
        link->pressedImage = *normal;
        link->disabledImage = *normal;
        link->place(box);
        link->repaint = &repaint;
        link->disabled = true;
    }

    // Both progress bars share one marker picture.
    const CachedImage& marker = image(id::progressMarker);
    upperBar.marker = marker;
    lowerBar.marker = marker;
    upperBar.place(layout.upperBar);
    lowerBar.place(layout.lowerBar);
}
