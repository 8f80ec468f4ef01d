#include "ui/messages.hpp"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "ui/launcher_window.hpp"

namespace {

void showMessage(Uint32 kind, std::string_view text) {
    const std::string copy(text);
    if (SDL_ShowSimpleMessageBox(kind, "ERROR", copy.c_str(), nullptr) != 0) {
        std::fprintf(stderr, "ERROR: %s\n", copy.c_str());
    }
}

}  // namespace

void showErrorMessage(std::string_view text) {
    showMessage(SDL_MESSAGEBOX_ERROR, text);
}

void showWarningMessage(std::string_view text) {
    showMessage(SDL_MESSAGEBOX_WARNING, text);
}

void flashWindow(LauncherWindow& window) {
    if (window.window != nullptr) {
        SDL_FlashWindow(window.window, SDL_FLASH_UNTIL_FOCUSED);
    }
}

void minimiseWindow(LauncherWindow& window) {
    if (window.window != nullptr) {
        SDL_MinimizeWindow(window.window);
    }
}
