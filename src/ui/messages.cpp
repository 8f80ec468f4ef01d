/*
 * Shows error and warning notices as SDL message boxes; when SDL cannot show one, the text goes to
 * stderr.
 */
#include "ui/messages.hpp"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace {

void showMessage(Uint32 kind, std::string_view text) {
    // Copied so the text is null-terminated for the C calls.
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
