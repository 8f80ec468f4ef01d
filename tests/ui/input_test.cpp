#include "ui/input.hpp"

#include <gtest/gtest.h>

#include "play/nickname.hpp"
#include "window_fixture.hpp"

namespace {

class InputTest : public WindowTest {
protected:
    void openAbout(int lineCount) {
        window->overlayShown = true;
        window->aboutShown = true;
        window->aboutScroll = 0;
        window->aboutLineCount = lineCount;
    }
    void openNicknameEntry(const std::string& nickname) {
        window->overlayShown = true;
        window->nickNameEntryShown = true;
        playerNickName().set(nickname);
    }
};

TEST_F(InputTest, WheelScrollsTwoLinesPerMessageWithinTheRange) {
    openAbout(100);  // the range is 0..83
    const struct {
        const char* name;
        int start, delta, expected;
    } cases[] = {
        {"one notch down", 0, -120, 2},
        {"a fast multi-notch message still moves two", 10, -960, 12},
        {"up", 10, 120, 8},
        {"up at the top stays", 0, 120, 0},
        {"down at the end stays", 83, -120, 83},
        {"down near the end stops at the end", 82, -120, 83},
    };
    for (const auto& c : cases) {
        window->aboutScroll = c.start;
        window->repaint.clear();
        wheelTurned(*window, c.delta);
        EXPECT_EQ(window->aboutScroll, c.expected) << c.name;
        EXPECT_EQ(window->repaint.area, (Rectangle{30, 30, 960, 480})) << c.name;
    }
    window->aboutLineCount = 11;  // fewer lines than fit: nothing to scroll
    window->aboutScroll = 0;
    wheelTurned(*window, -120);
    EXPECT_EQ(window->aboutScroll, 0);

    window->aboutShown = false;
    window->overlayShown = false;
    window->aboutLineCount = 100;
    wheelTurned(*window, -120);
    EXPECT_EQ(window->aboutScroll, 0) << "the wheel does nothing outside the About overlay";
}

TEST_F(InputTest, ScrollToMapsThePointerOntoTheWholeText) {
    openAbout(100);
    const struct {
        int pointerY, grabOffset, expected;
    } cases[] = {
        {30, 0, 0},     // track top
        {255, 0, 50},   // half way: half of all 100 lines
        {480, 0, 83},   // bottom: clamped to the range
        {600, 0, 83},   // below the track
        {0, 0, 0},      // above the track
        {265, 10, 50},  // the grab offset is taken off first
    };
    for (const auto& c : cases) {
        window->thumbGrabOffset = c.grabOffset;
        scrollTo(*window, c.pointerY);
        EXPECT_EQ(window->aboutScroll, c.expected)
            << "pointer y " << c.pointerY << ", offset " << c.grabOffset;
    }
}

TEST_F(InputTest, ThumbDragAndColumnClick) {
    openAbout(100);
    // Thumb: x 930..938, y 30..74 at scroll 0.
    EXPECT_FALSE(pointerPressed(*window, 934, 40)) << "an overlay never moves the window";
    EXPECT_TRUE(window->thumbDragging);
    EXPECT_EQ(window->thumbGrabOffset, 10);
    pointerMoved(*window, 934, 265);
    EXPECT_EQ(window->aboutScroll, 50) << "dragging scrolls";
    pointerReleased(*window, 934, 400);
    EXPECT_FALSE(window->thumbDragging);
    EXPECT_EQ(window->aboutScroll, 50) << "the release that ends a drag does not jump";

    // A click in the column jumps; the column is 9.6 pixels wide, untruncated.
    window->aboutScroll = 0;
    pointerReleased(*window, 939, 255);
    EXPECT_EQ(window->aboutScroll, 50);
    EXPECT_EQ(window->thumbGrabOffset, 0);
    window->aboutScroll = 0;
    pointerReleased(*window, 940, 255);
    EXPECT_EQ(window->aboutScroll, 0) << "x 940 is right of the column";
    pointerPressed(*window, 934, 200);
    EXPECT_FALSE(window->thumbDragging) << "a press below the thumb does not grab it";
}

TEST_F(InputTest, NicknameTypingAcceptsOnlyTheAllowedCharacters) {
    const struct {
        const char* name;
        std::string before;
        std::u32string typed;
        std::string expected;
    } cases[] = {
        {"letters, digits and the eleven extra characters", "", U"aZ09()[].!@#$*-",
         "aZ09()[].!@#$*-"},
        {"a ( 1 ) ! all accepted", "", U"a(1)!", "a(1)!"},
        {"space, underscore and accents are dropped", "x", U" _\u00E9\u00E7\u4E2Dy", "xy"},
        {"other ASCII punctuation is dropped", "", U"%&/?<>\"'+=,;:~`^{}|\\", ""},
        {"the 21st character is dropped", "abcdefghijklmnopqrst", U"u", "abcdefghijklmnopqrst"},
        {"backspace removes the last character", "Ann", U"\b", "An"},
        {"backspace on an empty nickname does nothing", "", U"\b", ""},
        {"backspace removes a whole loaded multi-byte character", "Jos\xC3\xA9", U"\b", "Jos"},
        {"after a backspace a 20th character fits again", "abcdefghijklmnopqrst", U"\bZ",
         "abcdefghijklmnopqrsZ"},
    };
    for (const auto& c : cases) {
        openNicknameEntry(c.before);
        window->repaint.clear();
        for (char32_t code : c.typed) {
            characterTyped(*window, code);
        }
        EXPECT_EQ(playerNickName().get(), c.expected) << c.name;
        EXPECT_TRUE(window->repaint.dirty) << c.name << ": typing repaints the entry";
        EXPECT_FALSE(window->continueButton.clicked) << c.name;
    }
}

TEST_F(InputTest, EnterConfirmsOnlyInTheNicknameEntry) {
    characterTyped(*window, enterCode);
    characterTyped(*window, 'a');
    EXPECT_FALSE(window->continueButton.clicked) << "ENTER in the main view does nothing";
    openNicknameEntry("");
    EXPECT_EQ(playerNickName().get(), "");
    characterTyped(*window, enterCode);
    EXPECT_TRUE(window->continueButton.clicked) << "ENTER acts like a click on the arrow";
}

TEST_F(InputTest, PressesOnEmptySpaceOrDisabledWidgetsMoveTheWindow) {
    window->menuOpen = true;
    const struct {
        const char* name;
        int x, y;
        bool moves;
    } cases[] = {
        {"title strip", 400, 10, true},
        {"background", 400, 200, true},
        {"disabled server button", 800, 350, true},
        {"close button", 940, 10, false},
        {"gear", 910, 10, false},
        {"inside the open menu's pointer, not on an entry", 916, 50, true},
        {"menu entry About", 800, 120, false},
        {"menu entry Check Files while disabled", 800, 70, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDraggableAt(*window, c.x, c.y), c.moves) << c.name;
        EXPECT_EQ(pointerPressed(*window, c.x, c.y), c.moves) << c.name;
        pointerMoved(*window, -1, -1);  // moving off cancels the press
        pointerReleased(*window, -1, -1);
        window->menuOpen = true;
    }
    window->overlayShown = true;
    window->nickNameEntryShown = true;
    EXPECT_FALSE(isDraggableAt(*window, 400, 10)) << "an overlay never moves the window";
    EXPECT_FALSE(pointerPressed(*window, 400, 10));
}

TEST_F(InputTest, ReleasesOutsideTheMenuCloseIt) {
    const struct {
        const char* name;
        int x, y;
        bool staysOpen;
    } cases[] = {
        {"release on the gear leaves toggling to the controller", 910, 10, true},
        {"release inside the menu", 800, 100, true},
        {"release on the background", 400, 200, false},
        {"release on the close button", 940, 10, false},
    };
    for (const auto& c : cases) {
        window->menuOpen = true;
        window->menuButton.clicked = false;
        window->closeButton.clicked = false;
        pointerReleased(*window, c.x, c.y);
        EXPECT_EQ(window->menuOpen, c.staysOpen) << c.name;
    }
    window->menuOpen = true;
    pointerReleased(*window, 800, 120);
    EXPECT_TRUE(window->aboutItem.clicked) << "a release on an entry of the open menu clicks it";
    window->menuOpen = false;
    window->aboutItem.clicked = false;
    pointerReleased(*window, 800, 120);
    EXPECT_FALSE(window->aboutItem.clicked) << "entries of a closed menu do not react";
}

TEST_F(InputTest, EachViewRoutesThePointerToItsOwnWidgets) {
    // The continue arrow in the error overlay is continueAnywayButton.
    window->overlayShown = true;
    window->errorChoiceShown = true;
    pointerReleased(*window, 910, 500);
    EXPECT_TRUE(window->continueAnywayButton.clicked);
    EXPECT_FALSE(window->continueButton.clicked);
    EXPECT_FALSE(window->closeButton.clicked);
    pointerReleased(*window, 940, 10);
    EXPECT_FALSE(window->closeButton.clicked) << "main widgets do not react under an overlay";

    window->overlayShown = false;
    window->errorChoiceShown = false;
    window->outsideGameFolder = true;
    pointerMoved(*window, 800, 350);
    window->moddedServerButton.disabled = false;
    pointerReleased(*window, 800, 350);
    EXPECT_FALSE(window->moddedServerButton.clicked) << "the wrong-folder screen has only close";
    pointerReleased(*window, 940, 10);
    EXPECT_TRUE(window->closeButton.clicked);
}

TEST_F(InputTest, HandCursorOverClickableWidgetsOfTheMainView) {
    EXPECT_FALSE(wantsHandCursor(*window));
    pointerMoved(*window, 940, 10);
    EXPECT_TRUE(wantsHandCursor(*window));
    window->overlayShown = true;
    EXPECT_FALSE(wantsHandCursor(*window)) << "overlays show the arrow";
}

}  // namespace
