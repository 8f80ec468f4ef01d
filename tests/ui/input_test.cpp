/*
 * Exercises the input functions on a WindowModel alone: wheel, track and thumb scrolling of the
 * About text, typing and editing the nickname, ENTER and ESCAPE, routing the pointer to each
 * view's widgets, and deciding which presses move the window. Each function updates model fields
 * such as about.position, the buttons' pressed and clicked flags, menuOpen and repaint, and the
 * tests read them back. pointerPressed returns whether the press starts a window move. All
 * coordinates are in the pixels of the fixture's 960 × 540 layout.
 */
#include "ui/model/input.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/model/layout.hpp"
#include "ui/model/window_model.hpp"
#include "util/shared_text.hpp"

namespace {

// The model of a 960 x 540 window, the one a 1920 x 1080 screen gets. No
// window, renderer or display is involved.
class InputTest : public ::testing::Test {
protected:
    // Resets the position to the top. With 100 lines the range is 0..83, so 17 lines are visible.
    void openAbout(int lineCount) {
        model->view = View::About;
        model->about.position = 0;
        model->about.lineCount = lineCount;
    }
    void openNicknameEntry(const std::string& text) {
        model->view = View::NicknameEntry;
        nickname.set(text);
    }

    SharedText nickname;
    // nickname is declared first, so it already exists when the model is constructed around it.
    std::unique_ptr<WindowModel> model = std::make_unique<WindowModel>(
        computeLayout(960, 540), WindowTexts{"DayZ Kestrelmor", "About\n"}, nickname);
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
        model->about.position = c.start;
        // Every wheel message must invalidate the same rectangle, even when the position stays
        // unchanged.
        model->repaint.clear();
        // A negative delta scrolls down. Only the sign matters: -960 moves the same two lines as
        // -120.
        wheelTurned(*model, c.delta);
        EXPECT_EQ(model->about.position, c.expected) << c.name;
        EXPECT_EQ(model->repaint.area, (Rectangle{30, 30, 960, 480})) << c.name;
    }
    // With 11 lines the range is empty, so the position stays at 0.
    model->about.lineCount = 11;  // fewer lines than fit: nothing to scroll
    model->about.position = 0;
    wheelTurned(*model, -120);
    EXPECT_EQ(model->about.position, 0);

    model->view = View::Main;
    model->about.lineCount = 100;
    wheelTurned(*model, -120);
    EXPECT_EQ(model->about.position, 0) << "the wheel does nothing outside the About overlay";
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
        model->about.thumbGrabOffset = c.grabOffset;
        scrollTo(*model, c.pointerY);
        EXPECT_EQ(model->about.position, c.expected)
            << "pointer y " << c.pointerY << ", offset " << c.grabOffset;
    }
}

TEST_F(InputTest, ThumbDragAndColumnClick) {
    openAbout(100);
    // Thumb: x 930..938, y 30..74 at scroll 0.
    EXPECT_FALSE(pointerPressed(*model, 934, 40)) << "an overlay never moves the window";
    EXPECT_TRUE(model->about.thumbDragging);
    // The grab offset is the press's distance below the thumb's top: 40 - 30 = 10.
    EXPECT_EQ(model->about.thumbGrabOffset, 10);
    pointerMoved(*model, 934, 265);
    EXPECT_EQ(model->about.position, 50) << "dragging scrolls";
    pointerReleased(*model, 934, 400);
    EXPECT_FALSE(model->about.thumbDragging);
    EXPECT_EQ(model->about.position, 50) << "the release that ends a drag does not jump";

    // A click in the column jumps; the column is 9.6 pixels wide, untruncated.
    model->about.position = 0;
    pointerReleased(*model, 939, 255);
    EXPECT_EQ(model->about.position, 50);
    EXPECT_EQ(model->about.thumbGrabOffset, 0);
    model->about.position = 0;
    pointerReleased(*model, 940, 255);
    EXPECT_EQ(model->about.position, 0) << "x 940 is right of the column";
    // The thumb ends at y 74, so y 200 is below it.
    pointerPressed(*model, 934, 200);
    EXPECT_FALSE(model->about.thumbDragging) << "a press below the thumb does not grab it";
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
        model->repaint.clear();
        for (char32_t code : c.typed) {
            // Code points arrive one at a time, and U"\b" stands for backspace.
            characterTyped(*model, code);
        }
        EXPECT_EQ(nickname.get(), c.expected) << c.name;
        EXPECT_TRUE(model->repaint.dirty) << c.name << ": typing repaints the entry";
        EXPECT_FALSE(model->continueButton.clicked) << c.name;
    }
}

TEST_F(InputTest, EnterConfirmsOnlyInTheNicknameEntry) {
    // In the main view both ENTER and a letter are ignored.
    characterTyped(*model, enterCode);
    characterTyped(*model, 'a');
    EXPECT_FALSE(model->continueButton.clicked) << "ENTER in the main view does nothing";
    openNicknameEntry("");
    EXPECT_EQ(nickname.get(), "");
    characterTyped(*model, enterCode);
    EXPECT_TRUE(model->continueButton.clicked) << "ENTER acts like a click on the arrow";
}

TEST_F(InputTest, EscapeClosesAboutAndTheNicknameEntryOnly) {
    const struct {
        View view;
        bool closes;
    } cases[] = {
        {View::About, true},        {View::NicknameEntry, true}, {View::Main, false},
        {View::ErrorChoice, false}, {View::WrongFolder, false},
    };
    for (const auto& c : cases) {
        model->view = c.view;
        model->continueButton.clicked = false;
        model->continueAnywayButton.clicked = false;
        model->tryAgainButton.clicked = false;
        // In About and the nickname entry, ESCAPE works by setting continueButton.clicked. In the
        // report views it sets nothing.
        escapePressed(*model);
        EXPECT_EQ(model->continueButton.clicked, c.closes) << static_cast<int>(c.view);
        EXPECT_FALSE(model->continueAnywayButton.clicked || model->tryAgainButton.clicked)
            << "ESCAPE never answers a report";
    }
}

TEST_F(InputTest, PressesOnEmptySpaceOrDisabledWidgetsMoveTheWindow) {
    model->menuOpen = true;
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
        // For every row, the two functions must agree on whether a press moves the window.
        // Disabled widgets count as empty space.
        EXPECT_EQ(isDraggableAt(*model, c.x, c.y), c.moves) << c.name;
        EXPECT_EQ(pointerPressed(*model, c.x, c.y), c.moves) << c.name;
        // Moving to (-1, -1) cancels the press, so the release clicks nothing. menuOpen is then
        // reopened because a release outside the menu closes it.
        pointerMoved(*model, -1, -1);  // moving off cancels the press
        pointerReleased(*model, -1, -1);
        model->menuOpen = true;
    }
    model->view = View::NicknameEntry;
    EXPECT_FALSE(isDraggableAt(*model, 400, 10)) << "an overlay never moves the window";
    EXPECT_FALSE(pointerPressed(*model, 400, 10));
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
        model->menuOpen = true;
        model->menuButton.clicked = false;
        model->closeButton.clicked = false;
        // A release on the gear leaves menuOpen as it was. A release anywhere outside the menu and
        // the gear closes it.
        pointerReleased(*model, c.x, c.y);
        EXPECT_EQ(model->menuOpen, c.staysOpen) << c.name;
    }
    model->menuOpen = true;
    pointerReleased(*model, 800, 180);
    EXPECT_TRUE(model->aboutItem.clicked) << "a release on an entry of the open menu clicks it";
    model->menuOpen = false;
    model->aboutItem.clicked = false;
    pointerReleased(*model, 800, 180);
    EXPECT_FALSE(model->aboutItem.clicked) << "entries of a closed menu do not react";
}

TEST_F(InputTest, EachViewRoutesThePointerToItsOwnWidgets) {
    // The continue arrow in the error overlay is continueAnywayButton.
    model->view = View::ErrorChoice;
    // In ErrorChoice, (910, 500) is the continue arrow, and main-view widgets such as the close
    // button stay inert.
    pointerReleased(*model, 910, 500);
    EXPECT_TRUE(model->continueAnywayButton.clicked);
    EXPECT_FALSE(model->continueButton.clicked);
    EXPECT_FALSE(model->closeButton.clicked);
    pointerReleased(*model, 940, 10);
    EXPECT_FALSE(model->closeButton.clicked) << "main widgets do not react under an overlay";

    model->view = View::WrongFolder;
    pointerMoved(*model, 800, 350);
    // The modded server button is enabled and hovered first, so the test shows that WrongFolder
    // routes only the close button.
    model->moddedServerButton.disabled = false;
    pointerReleased(*model, 800, 350);
    EXPECT_FALSE(model->moddedServerButton.clicked) << "the wrong-folder screen has only close";
    pointerReleased(*model, 940, 10);
    EXPECT_TRUE(model->closeButton.clicked);
}

TEST_F(InputTest, HandCursorOverClickableWidgetsOfTheMainView) {
    // Before any pointerMoved there is no hovered widget, so the arrow cursor is wanted.
    EXPECT_FALSE(wantsHandCursor(*model));
    pointerMoved(*model, 940, 10);
    EXPECT_TRUE(wantsHandCursor(*model));
    model->view = View::About;
    EXPECT_FALSE(wantsHandCursor(*model)) << "overlays show the arrow";
}

}  // namespace
