#pragma once
// Mouse and keyboard input of the launcher window, as plain values: the
// event loop turns SDL events into these calls. Handlers feed the widgets
// that the current view shows (ui/model/views.hpp), scroll the About text and edit
// the nickname; they change the window model and mark what must be
// repainted, nothing else. What a click stands for is the controller's.

#include <cstddef>
#include <cstdint>

class WindowModel;

void pointerMoved(WindowModel& model, std::int32_t x, std::int32_t y);

// Left button down. True when no widget took the press in a view where a
// press moves the window (the main view and the wrong-folder screen).
bool pointerPressed(WindowModel& model, std::int32_t x, std::int32_t y);

// Left button up.
void pointerReleased(WindowModel& model, std::int32_t x, std::int32_t y);

// Whether a press at this point would move the window, without pressing.
bool isDraggableAt(const WindowModel& model, std::int32_t x, std::int32_t y);

// Mouse wheel in the About overlay: two lines per message, whatever the
// delta; a positive delta scrolls back.
void wheelTurned(WindowModel& model, std::int32_t delta);

// Sets the About scroll position from a pointer height.
void scrollTo(WindowModel& model, std::int32_t pointerY);

inline constexpr std::uint32_t backspaceCode = 8;
inline constexpr std::uint32_t enterCode = 13;
inline constexpr std::size_t nicknameMaxCharacters = 20;

// One typed character (a Unicode code point, or backspaceCode/enterCode) in
// the nickname entry; ignored in every other view.
void characterTyped(WindowModel& model, std::uint32_t code);

// ESCAPE closes the About text and the nickname entry as their arrow does
// (the nickname as typed is kept); it does nothing in any other view.
void escapePressed(WindowModel& model);

// Whether the nickname entry takes this character: ASCII letters and digits
// and the eleven characters "()[].!@#$*-".
bool isNicknameCharacter(std::uint32_t code);

// Whether the pointer over the window shows the hand (a clickable widget of
// the main view is hovered) rather than the arrow.
bool wantsHandCursor(const WindowModel& model);
