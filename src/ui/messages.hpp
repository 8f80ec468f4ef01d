#pragma once
// Modal notices and attention requests of the launcher. A message box has
// no owner window, the caption "ERROR" and one OK button, and blocks until
// dismissed; without a display the text goes to stderr instead.

#include <string_view>

class LauncherWindow;

void showErrorMessage(std::string_view text);
void showWarningMessage(std::string_view text);

// Flashes the window (task bar entry) until it comes to the foreground.
void flashWindow(LauncherWindow& window);

// Minimises the window.
void minimiseWindow(LauncherWindow& window);
