/*
 * Routes pointer, wheel and typed input of the launcher window to the widgets of the view that
 * currentView picks: the wrong-folder screen first, then an overlay (about, error choice, nickname
 * entry, or another that takes no input), else the main view with its menu. Buttons follow track,
 * press and release calls. pointerPressed and isDraggableAt tell whether a point belongs to no
 * widget. The wheel, the thumb drag and clicks in the scroll column all keep the about text's
 * scroll position within scrollRange.
 */
#include "ui/input.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <type_traits>

#include "play/nickname.hpp"
#include "ui/launcher_window.hpp"
#include "ui/polygon.hpp"

namespace {

// The widgets of the main view that react without the menu, in the order
// they are fed.
template <typename Window>
auto mainWidgets(Window& window) {
    using Widget = std::conditional_t<std::is_const_v<Window>, const ImageButton*, ImageButton*>;
    // Every widget gets every call; no loop over this array stops at the first widget that takes
    // the input.
    return std::array<Widget, 8>{
        &window.closeButton,        &window.menuButton,           &window.minimiseButton,
        &window.moddedServerButton, &window.survivalServerButton, &window.rpServerButton,
        &window.siteLink,           &window.discordLink};
}

std::int32_t scrollRange(const LauncherWindow& window) {
    // With 30 lines of which 12 fit, the top line goes from 0 to 18; a text that fits entirely has
    // range 0.
    return std::max(0, window.aboutLineCount - aboutVisibleLines);
}

void repaintAboutArea(LauncherWindow& window) {
    // characterTyped uses this as well, so typing a nickname repaints the same dialog area.
    window.invalidate(Rectangle{window.dialogRect.left, window.dialogRect.top, window.width,
                                window.dialogRect.bottom});
}

// Bytes of the last UTF-8 character of a text.
std::size_t lastCharacterLength(const std::string& text) {
    // Walks back over continuation bytes. A text ending in 0xC3 0xA9 ("é") gives 2 and one ending
    // in ASCII gives 1. An empty text gives 0, so backspace on an empty nickname removes nothing.
    std::size_t length = 0;
    while (length < text.size()) {
        ++length;
        if ((static_cast<unsigned char>(text[text.size() - length]) & 0xC0) != 0x80) {
            break;
        }
    }
    return length;
}

std::size_t characterCount(const std::string& text) {
    // Counts lead and ASCII bytes, so "aé" counts as 2 characters though it is 3 bytes.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

bool hitsEnabled(const ImageButton& button, std::int32_t x, std::int32_t y) {
    // A button still held down counts even after the pointer has left it, so that point is not
    // taken as a window drag.
    return !button.disabled && (button.pressed || button.hitTest(x, y));
}

}  // namespace

View currentView(const LauncherWindow& window) {
    // The wrong-folder screen wins over any overlay; among overlays, about comes before error
    // choice, and error choice before nickname entry.
    if (window.outsideGameFolder) {
        return View::WrongFolder;
    }
    if (window.overlayShown) {
        if (window.aboutShown) {
            return View::About;
        }
        if (window.errorChoiceShown) {
            return View::ErrorChoice;
        }
        if (window.nickNameEntryShown) {
            return View::NicknameEntry;
        }
        return View::OtherOverlay;
    }
    return View::Main;
}

void pointerMoved(LauncherWindow& window, std::int32_t x, std::int32_t y) {
    switch (currentView(window)) {
        case View::WrongFolder:
            window.closeButton.track(x, y);
            break;
        case View::About:
            window.continueButton.track(x, y);
            // While the thumb is held, every move scrolls, even with the pointer outside the
            // scroll bar.
            if (window.thumbDragging) {
                scrollTo(window, y);
            }
            break;
        case View::ErrorChoice:
            window.continueAnywayButton.track(x, y);
            window.tryAgainButton.track(x, y);
            break;
        case View::NicknameEntry:
            window.continueButton.track(x, y);
            break;
        case View::OtherOverlay:
            break;
        case View::Main:
            for (ImageButton* widget : mainWidgets(window)) {
                widget->track(x, y);
            }
            if (window.menuOpen) {
                window.checkFilesItem.track(x, y);
                window.changeNickNameItem.track(x, y);
                window.aboutItem.track(x, y);
            }
            break;
    }
}

bool pointerPressed(LauncherWindow& window, std::int32_t x, std::int32_t y) {
    switch (currentView(window)) {
        case View::WrongFolder:
            window.closeButton.press(x, y);
            // True means the close button did not take the press, so the press belongs to the
            // window itself.
            return !window.closeButton.pressed;
        case View::About: {
            window.continueButton.press(x, y);
            const AboutScrollBar bar =
                aboutScrollBar(window.layout, window.aboutScroll, window.aboutLineCount);
            const float pointerX = static_cast<float>(x);
            const float pointerY = static_cast<float>(y);
            // The test is half open, so thumbTop is inside and thumbTop + thumbHeight outside.
            // thumbGrabOffset keeps the pointer at the same spot on the thumb while dragging.
            if (pointerX >= static_cast<float>(bar.thumbX) &&
                pointerX < static_cast<float>(bar.thumbX + bar.thumbWidth) &&
                pointerY >= static_cast<float>(bar.thumbTop) &&
                pointerY < static_cast<float>(bar.thumbTop + bar.thumbHeight)) {
                window.thumbDragging = true;
                window.thumbGrabOffset = y - bar.thumbTop;
            }
            return false;
        }
        case View::ErrorChoice:
            window.continueAnywayButton.press(x, y);
            window.tryAgainButton.press(x, y);
            return false;
        case View::NicknameEntry:
            window.continueButton.press(x, y);
            return false;
        case View::OtherOverlay:
            return false;
        case View::Main: {
            bool anyPressed = false;
            for (ImageButton* widget : mainWidgets(window)) {
                widget->press(x, y);
                anyPressed = anyPressed || widget->pressed;
            }
            if (window.menuOpen) {
                for (ImageButton* item :
                     {&window.checkFilesItem, &window.changeNickNameItem, &window.aboutItem}) {
                    item->press(x, y);
                    anyPressed = anyPressed || item->pressed;
                }
            }
            // True only when no widget, and no item of an open menu, took the press.
            return !anyPressed;
        }
    }
    return false;
}

bool isDraggableAt(const LauncherWindow& window, std::int32_t x, std::int32_t y) {
    switch (currentView(window)) {
        case View::WrongFolder:
            // Unlike pointerPressed, only enabled buttons block a drag, and overlays never allow
            // one.
            return !hitsEnabled(window.closeButton, x, y);
        case View::Main: {
            for (const ImageButton* widget : mainWidgets(window)) {
                if (hitsEnabled(*widget, x, y)) {
                    return false;
                }
            }
            if (window.menuOpen) {
                for (const ImageButton* item :
                     {&window.checkFilesItem, &window.changeNickNameItem, &window.aboutItem}) {
                    if (hitsEnabled(*item, x, y)) {
                        return false;
                    }
                }
            }
            return true;
        }
        default:
            return false;
    }
}

void pointerReleased(LauncherWindow& window, std::int32_t x, std::int32_t y) {
    switch (currentView(window)) {
        case View::WrongFolder:
            window.closeButton.release(x, y);
            break;
        case View::About: {
            window.continueButton.release(x, y);
            // The release that ends a drag does nothing else, so it cannot also count as a click
            // in the column.
            if (window.thumbDragging) {
                window.thumbDragging = false;
                break;
            }
            const Rectangle& dialog = window.dialogRect;
            const float pointerX = static_cast<float>(x);
            // The column lies right of the dialog and is a hundredth of the window width wide: 8
            // px for an 800 px window.
            const float columnRight =
                static_cast<float>(dialog.right + static_cast<double>(window.width) * 0.01);
            if (pointerX >= static_cast<float>(dialog.right) && pointerX < columnRight &&
                y >= dialog.top && y < dialog.bottom) {
                // A column click has no grab offset, so the clicked height itself is mapped to a
                // scroll position.
                window.thumbGrabOffset = 0;
                scrollTo(window, y);
            }
            break;
        }
        case View::ErrorChoice:
            window.continueAnywayButton.release(x, y);
            window.tryAgainButton.release(x, y);
            break;
        case View::NicknameEntry:
            window.continueButton.release(x, y);
            break;
        case View::OtherOverlay:
            break;
        case View::Main:
            for (ImageButton* widget : mainWidgets(window)) {
                widget->release(x, y);
            }
            // The menu closes on a release anywhere outside its outline, except the release that
            // clicked the menu button. Closing happens before the items below, so once the menu is
            // closed they get no release.
            if (!window.menuButton.clicked &&
                !pointInPolygon(window.menuOutline, static_cast<float>(x), static_cast<float>(y))) {
                window.menuOpen = false;
                window.invalidate(window.contentRect);
            }
            if (window.menuOpen) {
                window.checkFilesItem.release(x, y);
                window.changeNickNameItem.release(x, y);
                window.aboutItem.release(x, y);
            }
            break;
    }
}

void wheelTurned(LauncherWindow& window, std::int32_t delta) {
    if (currentView(window) != View::About) {
        return;
    }
    // A wheel turned up (positive delta) moves the text back two lines and one turned down moves
    // it forward two, within 0 to scrollRange.
    const std::int32_t step = delta > 0 ? -2 : 2;
    window.aboutScroll = std::clamp(window.aboutScroll + step, 0, scrollRange(window));
    repaintAboutArea(window);
}

void scrollTo(LauncherWindow& window, std::int32_t pointerY) {
    const Rectangle& dialog = window.dialogRect;
    // The pointer's y is first clamped to the dialog. With the dialog from 100 to 300, 40 lines,
    // the pointer at 200 and no offset: 100 / 200 x 40 = 20, which is then clamped to scrollRange.
    const std::int32_t y = std::clamp(pointerY - window.thumbGrabOffset, dialog.top, dialog.bottom);
    const float position = static_cast<float>(y - dialog.top) /
                           static_cast<float>(dialog.bottom - dialog.top) *
                           static_cast<float>(window.aboutLineCount);
    window.aboutScroll = std::clamp(static_cast<std::int32_t>(position), 0, scrollRange(window));
    repaintAboutArea(window);
}

bool isNicknameCharacter(std::uint32_t code) {
    // Only ASCII letters, digits and the punctuation listed below are allowed.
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

void characterTyped(LauncherWindow& window, std::uint32_t code) {
    if (currentView(window) != View::NicknameEntry) {
        return;
    }
    SharedText& shared = playerNickName();
    if (code == backspaceCode) {
        std::string nickname = shared.get();
        // Removes the whole last UTF-8 character, not just its last byte.
        nickname.resize(nickname.size() - lastCharacterLength(nickname));
        shared.set(std::move(nickname));
    } else if (code == enterCode) {
        // Enter acts as a click of the continue button.
        window.continueButton.clicked = true;
    } else {
        std::string nickname = shared.get();
        // The limit counts characters rather than bytes. Codes beyond ASCII are refused by
        // isNicknameCharacter, so the cast to char keeps the value.
        if (characterCount(nickname) < nicknameMaxCharacters && isNicknameCharacter(code)) {
            nickname.push_back(static_cast<char>(code));
            shared.set(std::move(nickname));
        }
    }
    repaintAboutArea(window);
}

bool wantsHandCursor(const LauncherWindow& window) {
    // No hand cursor while an overlay is shown, whatever a widget's hover state.
    if (window.overlayShown) {
        return false;
    }
    for (const ImageButton* widget :
         {static_cast<const ImageButton*>(&window.siteLink),
          static_cast<const ImageButton*>(&window.discordLink), &window.checkFilesItem,
          &window.aboutItem, &window.changeNickNameItem, &window.minimiseButton,
          &window.closeButton, &window.menuButton, &window.moddedServerButton,
          &window.survivalServerButton, &window.rpServerButton}) {
        // Menu items count too, by their hovered flag as last tracked.
        if (widget->hovered) {
            return true;
        }
    }
    return false;
}
