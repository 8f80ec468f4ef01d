/*
 * Builds the controller's services on top of a window. Each window callback captures the window by
 * reference, so the window must outlive the returned services, and the game services are built for
 * the game folder, with their errors shown as messages.
 */
#include "platform/web.hpp"
#include "play/controller.hpp"
#include "ui/event_loop.hpp"
#include "ui/input.hpp"
#include "ui/launcher_window.hpp"
#include "ui/messages.hpp"

ControllerServices windowServices(LauncherWindow& window, const std::filesystem::path& gameFolder) {
    ControllerServices services;
    services.pointer = [&window]() -> std::optional<PointerState> {
        const WindowPointer pointer = windowPointer(window);
        // A pointer position the window cannot tell is passed on as no state, not as a zero
        // position.
        if (!pointer.known) {
            return std::nullopt;
        }
        return PointerState{pointer.x, pointer.y, pointer.leftButtonDown};
    };
    services.scrollTo = [&window](std::int32_t pointerY) { scrollTo(*window.model, pointerY); };
    services.flashWindow = [&window] { flashWindow(window); };
    services.minimiseWindow = [&window] { minimiseWindow(window); };
    // A link that is not a web address is not opened, and that is not reported.
    services.openLink = [](const std::string& address) { openWebAddress(address); };
    services.now = currentTimeMilliseconds;
    services.game = gameServicesIn(gameFolder, showErrorMessage);
    return services;
}
