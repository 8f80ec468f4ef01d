#pragma once
// The window's geometry as arithmetic: the size rule and the frame interval
// from the primary screen, and every rectangle of the layout as a function
// of the window size alone. Every floating-point to integer conversion
// truncates toward zero and the fixed gaps (11 and 20 pixels) are pixel
// counts that do not scale. Nothing here touches SDL or a widget.

#include <array>
#include <cstdint>

#include "ui/model/geometry.hpp"

// Where the window sits on the primary screen and how big its pictures are.
struct WindowPlacement {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    float scale = 0.0f;  // 1.0 at a 1080-pixel-high window
};

// Half the screen's height (at least 480), 16:9, centred; the position may
// be negative on a screen narrower than the window.
WindowPlacement placeWindow(std::int32_t screenWidth, std::int32_t screenHeight);

// The refresh rate clamped to 30..60 Hz; 0 (unknown) becomes 30.
std::int32_t clampRefreshRate(std::int32_t refreshRate);

// Milliseconds between controller ticks for a display refresh rate.
std::uint32_t frameIntervalFor(std::int32_t refreshRate);

// An ImageButton's rectangle: position and size.
struct ButtonBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const ButtonBox&) const = default;
};

// The About scroll column: a one-pixel track and a thumb whose top follows
// the scroll position.
struct AboutScrollBar {
    std::int32_t trackX = 0;
    std::int32_t trackTop = 0;
    std::int32_t trackHeight = 0;
    std::int32_t thumbX = 0;
    std::int32_t thumbTop = 0;
    std::int32_t thumbWidth = 0;
    std::int32_t thumbHeight = 0;
};

// Lines of About text that fit the box; the scroll range ends this many
// lines before the last one.
inline constexpr std::int32_t aboutVisibleLines = 17;

struct WindowLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Rectangle windowRect;
    std::int32_t titleBarHeight = 0;
    std::int32_t iconSize = 0;
    std::int32_t textSize = 0;
    std::int32_t fontPixels = 0;
    std::int32_t panelHeight = 0;
    std::int32_t panelTop = 0;
    std::int32_t margin = 0;
    std::int32_t barHeight = 0;
    Rectangle contentRect;
    Rectangle dialogRect;
    Rectangle progressPanelRect;

    ButtonBox closeButton;
    ButtonBox menuButton;
    ButtonBox minimiseButton;
    ButtonBox moddedServerButton;
    ButtonBox survivalServerButton;
    ButtonBox rpServerButton;
    ButtonBox siteLink;
    ButtonBox discordLink;
    ButtonBox checkFilesItem;
    ButtonBox changeNicknameItem;
    ButtonBox speedLimitItem;
    ButtonBox openLogItem;
    ButtonBox aboutItem;
    ButtonBox continueButton;
    ButtonBox continueAnywayButton;
    ButtonBox tryAgainButton;
    std::int32_t continueSlack = 0;
    std::int32_t continueAnywaySlack = 0;

    Rectangle upperBar;
    Rectangle lowerBar;

    // tip, right end of the pointer's base, top right, bottom right,
    // bottom left, top left, left end of the pointer's base.
    std::array<PointF, 7> menuOutline{};
};

WindowLayout computeLayout(std::int32_t width, std::int32_t height);

// The track and thumb for a scroll position; the thumb stays at the top while
// the text has no more lines than fit.
AboutScrollBar aboutScrollBar(const WindowLayout& layout, std::int32_t aboutScroll,
                              std::int32_t aboutLineCount);

// The overlay box (x, y, width, height): dialogRect, with the continue
// arrow below it.
struct BoxF {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
BoxF overlayBox(const WindowLayout& layout);

// The nickname input field of the nickname overlay.
BoxF nicknameField(const WindowLayout& layout);

// The text cursor of the nickname field: a bar one em high, centred in the
// field's height, just after the centred text of that width (at the
// field's centre when it is empty), never beyond the field's right edge;
// on whole pixels.
BoxF nicknameCaret(const BoxF& field, float textWidth, float fontPixels);
