/*
 * Turns pointer, wheel and key events into changes of the WindowModel. Each pointer handler passes
 * the point to every widget the current view shows, through ImageButton's press, release and
 * track. It then adds the About overlay's thumb drag and column jump, or the main view's menu
 * closing. A press on the thumb starts a drag, pointerMoved follows it through scrollTo, and
 * pointerReleased ends it. Scrolling keeps about.position within 0..lineCount − aboutVisibleLines
 * and repaints the dialog together with its scroll column, while typed characters edit the shared
 * nickname one UTF-8 character at a time.
 */
#include "ui/model/input.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "ui/model/polygon.hpp"
#include "ui/model/window_model.hpp"

namespace {

// The highest scroll position, or zero when every line fits: 30 lines give 30 − 17 = 13.
std::int32_t scrollRange(const WindowModel& model) {
    return std::max(0, model.about.lineCount - aboutVisibleLines);
}

// The area runs from the dialog's left edge to the window's right edge, so the scroll column to
// the right of dialogRect is repainted as well.
void repaintDialogArea(WindowModel& model) {
    const Rectangle& dialog = model.layout.dialogRect;
    model.invalidate(Rectangle{dialog.left, dialog.top, model.layout.width, dialog.bottom});
}

// Bytes of the last UTF-8 character of a text.
std::size_t lastCharacterLength(const std::string& text) {
    // Steps back over continuation bytes (10xxxxxx) until it reaches a lead byte. An empty text
    // gives 0, so a backspace on an empty nickname removes nothing.
    std::size_t length = 0;
    while (length < text.size()) {
        ++length;
        if ((static_cast<unsigned char>(text[text.size() - length]) & 0xC0) != 0x80) {
            break;
        }
    }
    return length;
}

// Counts only the bytes that are not continuation bytes, which is one per UTF-8 character.
std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

bool hitsEnabled(const ImageButton& button, std::int32_t x, std::int32_t y) {
    // A widget that is already pressed counts even after the pointer has left it.
    return !button.disabled && (button.pressed || button.hitTest(x, y));
}

// The About thumb is grabbed by a press on it; the scroll column jumps to a
// release in it.
void pressAboutThumb(WindowModel& model, std::int32_t x, std::int32_t y) {
    const AboutScrollBar bar =
        aboutScrollBar(model.layout, model.about.position, model.about.lineCount);
    const float pointerX = static_cast<float>(x);
    const float pointerY = static_cast<float>(y);
    if (pointerX >= static_cast<float>(bar.thumbX) &&
        pointerX < static_cast<float>(bar.thumbX + bar.thumbWidth) &&
        pointerY >= static_cast<float>(bar.thumbTop) &&
        pointerY < static_cast<float>(bar.thumbTop + bar.thumbHeight)) {
        model.about.thumbDragging = true;
        // Keeps the distance from the thumb's top to the pointer; scrollTo subtracts it, so the
        // thumb does not jump under the pointer when the drag starts.
        model.about.thumbGrabOffset = y - bar.thumbTop;
    }
}

void releaseInAboutColumn(WindowModel& model, std::int32_t x, std::int32_t y) {
    // A release that ends a drag does nothing else, so it never also makes a column jump.
    if (model.about.thumbDragging) {
        model.about.thumbDragging = false;
        return;
    }
    const Rectangle& dialog = model.layout.dialogRect;
    const float pointerX = static_cast<float>(x);
    // The column is a hundredth of the window wide and lies just right of dialogRect, matching the
    // thumb column that aboutScrollBar computes.
    const float columnRight =
        static_cast<float>(dialog.right + static_cast<double>(model.layout.width) * 0.01);
    if (pointerX >= static_cast<float>(dialog.right) && pointerX < columnRight && y >= dialog.top &&
        y < dialog.bottom) {
        // With no grab offset, the pointer height itself maps to the scroll position.
        model.about.thumbGrabOffset = 0;
        scrollTo(model, y);
    }
}

}  // namespace

void pointerMoved(WindowModel& model, std::int32_t x, std::int32_t y) {
    for (WidgetId id : shownWidgets(model.view, model.menuOpen)) {
        model.widget(id).track(x, y);
    }
    if (model.view == View::About && model.about.thumbDragging) {
        scrollTo(model, y);
    }
}

bool pointerPressed(WindowModel& model, std::int32_t x, std::int32_t y) {
    bool anyPressed = false;
    for (WidgetId id : shownWidgets(model.view, model.menuOpen)) {
        ImageButton& widget = model.widget(id);
        widget.press(x, y);
        // Reads the flag after calling press, so a widget that was already pressed also counts.
        anyPressed = anyPressed || widget.pressed;
    }
    if (model.view == View::About) {
        pressAboutThumb(model, x, y);
    }
    return pressMovesWindow(model.view) && !anyPressed;
}

bool isDraggableAt(const WindowModel& model, std::int32_t x, std::int32_t y) {
    if (!pressMovesWindow(model.view)) {
        return false;
    }
    for (WidgetId id : shownWidgets(model.view, model.menuOpen)) {
        if (hitsEnabled(model.widget(id), x, y)) {
            return false;
        }
    }
    return true;
}

void pointerReleased(WindowModel& model, std::int32_t x, std::int32_t y) {
    for (WidgetId id : viewWidgets(model.view)) {
        model.widget(id).release(x, y);
    }
    // The menu check below reads menuButton.clicked, which the release loop above may have just
    // set, so the release loop must run first.
    if (model.view == View::About) {
        releaseInAboutColumn(model, x, y);
    } else if (model.view == View::Main) {
        // A release on the gear leaves the menu to the controller, which
        // toggles it; any other release outside the menu closes it.
        if (!model.menuButton.clicked &&
            !pointInPolygon(model.layout.menuOutline, static_cast<float>(x),
                            static_cast<float>(y))) {
            model.menuOpen = false;
            model.invalidate(model.layout.contentRect);
        }
        // Closing the menu runs first, so a release outside the outline never reaches the menu
        // items. A release inside the outline keeps the menu open and releases each item.
        if (model.menuOpen) {
            for (WidgetId id : menuItems) {
                model.widget(id).release(x, y);
            }
        }
    }
}

void wheelTurned(WindowModel& model, std::int32_t delta) {
    if (model.view != View::About) {
        return;
    }
    // Example: with 30 lines the range is 13, so a wheel step down from position 12 gives 14,
    // which the clamp cuts to 13.
    const std::int32_t step = delta > 0 ? -2 : 2;
    model.about.position = std::clamp(model.about.position + step, 0, scrollRange(model));
    repaintDialogArea(model);
}

void scrollTo(WindowModel& model, std::int32_t pointerY) {
    const Rectangle& dialog = model.layout.dialogRect;
    // Subtracting the grab offset maps the thumb's top, not the pointer itself, to the position.
    // The clamp keeps the fraction below within 0..1.
    const std::int32_t y =
        std::clamp(pointerY - model.about.thumbGrabOffset, dialog.top, dialog.bottom);
    // Example: the dialog runs from 30 to 480 and the text has 40 lines; a pointer at 255 with no
    // offset gives 225 / 450 × 40 = 20, which lies within the range of 23.
    const float position = static_cast<float>(y - dialog.top) /
                           static_cast<float>(dialog.bottom - dialog.top) *
                           static_cast<float>(model.about.lineCount);
    model.about.position = std::clamp(static_cast<std::int32_t>(position), 0, scrollRange(model));
    repaintDialogArea(model);
}

bool isNicknameCharacter(std::uint32_t code) {
    // Codes above 127 are rejected before the narrowing cast, so the cast never changes the value.
    if (code > 127) {
        return false;
    }
    const char character = static_cast<char>(code);
    if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9')) {
        return true;
    }
    return character != '\0' &&
           std::string_view("()[].!@#$*-").find(character) != std::string_view::npos;
}

void characterTyped(WindowModel& model, std::uint32_t code) {
    if (model.view != View::NicknameEntry) {
        return;
    }
    SharedText& shared = model.nickname;
    if (code == backspaceCode) {
        std::string nickname = shared.get();
        // Removes one whole UTF-8 character, not a single byte.
        nickname.resize(nickname.size() - lastCharacterLength(nickname));
        shared.set(std::move(nickname));
    } else if (code == enterCode) {
        // Enter works like the continue arrow: it only raises the flag, and the controller reads
        // it.
        model.continueButton.clicked = true;
    } else {
        std::string nickname = shared.get();
        // The limit counts characters; only ASCII passes the check, so each accepted code adds
        // exactly one byte.
        if (characterCount(nickname) < nicknameMaxCharacters && isNicknameCharacter(code)) {
            nickname.push_back(static_cast<char>(code));
            shared.set(std::move(nickname));
        }
    }
    // Repaints even when the key changed nothing.
    repaintDialogArea(model);
}

void escapePressed(WindowModel& model) {
    if (model.view == View::About || model.view == View::NicknameEntry) {
        model.continueButton.clicked = true;
    }
}

bool wantsHandCursor(const WindowModel& model) {
    if (model.view != View::Main) {
        return false;
    }
    // Passes true as the menu flag whatever model.menuOpen is, so the drop-down's widgets are
    // checked as well.
    for (WidgetId id : shownWidgets(View::Main, true)) {
        if (model.widget(id).hovered) {
            return true;
        }
    }
    return false;
}
