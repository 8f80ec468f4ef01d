#pragma once
// Modal notices of the launcher. A message box has no owner window, the
// caption "ERROR" and one OK button, and blocks until dismissed; without a
// display the text goes to stderr instead.

#include <string_view>

void showErrorMessage(std::string_view text);
void showWarningMessage(std::string_view text);
