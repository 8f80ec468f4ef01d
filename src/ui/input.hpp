#pragma once
// Mouse and keyboard input of the launcher window, as plain values: the
// event loop turns SDL events into these calls. Handlers route the input to
// the widgets of the current view, scroll the About text and edit the
// nickname; they change widget flags and view state and mark what must be
// repainted, nothing else. What a click stands for is the controller's.

#include <cstdint>
#include <string_view>

class LauncherWindow;

enum class View { WrongFolder, About, ErrorChoice, NicknameEntry, OtherOverlay, Main };

View currentView(const LauncherWindow& window);

void pointerMoved(LauncherWindow& window, std::int32_t x, std::int32_t y);

// Left button down. True when no widget of the main view (or the close
// button of the wrong-folder screen) took the press: there the press moves
// the window. Overlays never move it.
bool pointerPressed(LauncherWindow& window, std::int32_t x, std::int32_t y);

// Left button up.
void pointerReleased(LauncherWindow& window, std::int32_t x, std::int32_t y);

// Whether a press at this point would move the window, without pressing.
bool isDraggableAt(const LauncherWindow& window, std::int32_t x, std::int32_t y);

// Mouse wheel in the About overlay: two lines per message, whatever the
// delta; a positive delta scrolls back.
void wheelTurned(LauncherWindow& window, std::int32_t delta);

// Sets the About scroll position from a pointer height.
void scrollTo(LauncherWindow& window, std::int32_t pointerY);

inline constexpr std::uint32_t backspaceCode = 8;
inline constexpr std::uint32_t enterCode = 13;
inline constexpr std::size_t nicknameMaxCharacters = 20;

// One typed character (a Unicode code point, or backspaceCode/enterCode) in
// the nickname entry; ignored in every other view.
void characterTyped(LauncherWindow& window, std::uint32_t code);

// Whether the nickname entry takes this character: ASCII letters and digits
// and the eleven characters "()[].!@#$*-".
bool isNicknameCharacter(std::uint32_t code);

// Whether the pointer over the window shows the hand (a clickable widget of
// the main view is hovered) rather than the arrow.
bool wantsHandCursor(const LauncherWindow& window);
