/*
 * Derives the window's geometry from plain numbers. placeWindow sizes and centres the window from
 * the screen height, and frameIntervalFor turns the display rate into a tick interval.
 * computeLayout builds every size from the window height: g (5.6% of it) is the title bar, icon
 * and menu row size, l (26%) is the bottom panel and m is a tenth of l. Buttons are placed from
 * the right edge, the panel and the gear button. The remaining functions derive the overlay's
 * scroll bar, box, nickname field and caret from a computed layout.
 */
#include "ui/model/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Entries of the drop-down menu, one icon high each.
constexpr std::int32_t menuItemCount = 5;

// Truncates toward zero, so 213.5 becomes 213 and −33.5 becomes −33.
std::int32_t truncated(double value) {
    return static_cast<std::int32_t>(value);
}

}  // namespace

WindowPlacement placeWindow(std::int32_t screenWidth, std::int32_t screenHeight) {
    WindowPlacement placement;
    // Example: a 1280×720 screen gives 360, raised to 480; the width is 853 (853.33 truncated),
    // the scale about 0.444, left is 213 and top is 120.
    placement.height = truncated(screenHeight * 0.5);
    if (placement.height < 480) {
        placement.height = 480;
    }
    placement.width = truncated(placement.height * 1.7777777777777777);
    placement.scale = static_cast<float>(placement.height) * 0.0009259259f;
    placement.left = truncated((screenWidth - placement.width) * 0.5);
    placement.top = truncated((screenHeight - placement.height) * 0.5);
    return placement;
}

std::int32_t clampRefreshRate(std::int32_t refreshRate) {
    if (refreshRate < 30) {
        return 30;
    }
    if (refreshRate > 60) {
        return 60;
    }
    return refreshRate;
}

std::uint32_t frameIntervalFor(std::int32_t refreshRate) {
    // The quotient is truncated: 60 Hz gives 16 ms, and an unknown rate of 0 becomes 30 Hz and
    // gives 33 ms.
    return static_cast<std::uint32_t>(1000.0 / clampRefreshRate(refreshRate));
}

WindowLayout computeLayout(std::int32_t width, std::int32_t height) {
    WindowLayout layout;
    const std::int32_t W = width;
    const std::int32_t H = height;
    layout.width = W;
    layout.height = H;
    layout.windowRect = {0, 0, W, H};

    // Worked numbers below are for 960×540: g = 30 (30.24 truncated), textSize 16, l = 140,
    // panelTop 400, m = 14.
    const std::int32_t g = truncated(H * 0.056);
    layout.titleBarHeight = g;
    layout.iconSize = g;
    layout.textSize = truncated(H * 0.03);
    // Converts points to pixels at 96 per 72 with integer division: 16 × 96 / 72 = 21.
    layout.fontPixels = std::abs(layout.textSize * 96 / 72);
    const std::int32_t l = truncated(H * 0.26);
    layout.panelHeight = l;
    layout.panelTop = H - l;
    const std::int32_t m = truncated(l * 0.1);
    layout.margin = m;
    // Two bars and two margins fill the panel: (140 − 28) / 2 = 56.
    layout.barHeight = (l - 2 * m) / 2;
    layout.contentRect = {0, g, W, layout.panelTop};
    // Rectangles hold corners (left, top, right, bottom), unlike ButtonBox's x, y, width, height.
    // Here dialogRect is {30, 30, 930, 480}.
    layout.dialogRect = {g, g, W - g, H - 2 * g};

    // The three title buttons are laid out right to left, each one g further left: x 930, 900 and
    // 870. The gear button sits one pixel lower than the other two.
    layout.closeButton = {W - g, 0, g, g};
    layout.menuButton = {layout.closeButton.x - g, 1, g, g};
    layout.minimiseButton = {layout.menuButton.x - g, 0, g, g};

    // Server buttons: height 58, width 222 and x = 960 − 222 − 14 = 724. They are stacked 11
    // pixels apart, with tops at 331, 400 and 469.
    const std::int32_t serverHeight = truncated((l - m) * 0.4629629629629629);
    const std::int32_t serverWidth = truncated(serverHeight * 3.84);
    const std::int32_t serverX = W - serverWidth - m;
    layout.moddedServerButton = {serverX, layout.panelTop - serverHeight - 11, serverWidth,
                                 serverHeight};
    layout.survivalServerButton = {serverX, layout.moddedServerButton.y + serverHeight + 11,
                                   serverWidth, serverHeight};
    layout.rpServerButton = {serverX, layout.survivalServerButton.y + serverHeight + 11,
                             serverWidth, serverHeight};

    // The link side is the height left after four margins, the panel and the title bar, split five
    // ways: (540 − 56 − 140 − 30) / 5 = 62. The links' tops are then 64 and 140.
    const std::int32_t linkSide = (H - 4 * m - l - g) / 5;
    layout.siteLink = {m, m + g + 20, linkSide, linkSide};
    layout.discordLink = {m, linkSide + 2 * m + 20 + g, linkSide, linkSide};

    const std::int32_t half = g / 2;
    const std::int32_t third = g / 3;
    // The menu's pointer triangle hangs below the gear's centre: its tip is at (916, 40) and its
    // base runs from 901 to 931 at y 55, where the box's top edge lies.
    const PointF tip{static_cast<float>(layout.menuButton.x + 1 + half),
                     static_cast<float>(g + third)};
    const PointF baseRight{tip.x + static_cast<float>(half), tip.y + static_cast<float>(half)};
    const float menuTop = baseRight.y;
    const float menuRight = static_cast<float>(W - m);
    const float menuBottom = menuTop + static_cast<float>(menuItemCount * g);
    // The box is a quarter of the window wide and ends one margin from the right, spanning 706 to
    // 946. Five rows of g take it down to 205.
    const float menuLeft = static_cast<float>((W - m) - W * 0.25);
    layout.menuOutline = {tip,
                          baseRight,
                          PointF{menuRight, menuTop},
                          PointF{menuRight, menuBottom},
                          PointF{menuLeft, menuBottom},
                          PointF{menuLeft, menuTop},
                          PointF{baseRight.x - static_cast<float>(g), menuTop}};

    // The items take the box's left edge and width, truncated, with one g-high row each starting
    // at 55.
    const std::int32_t itemX = truncated(menuLeft);
    const std::int32_t itemWidth = truncated(menuRight - menuLeft);
    const std::int32_t itemTop = truncated(menuTop);
    layout.checkFilesItem = {itemX, itemTop, itemWidth, g};
    layout.changeNicknameItem = {itemX, itemTop + g, itemWidth, g};
    layout.speedLimitItem = {itemX, itemTop + 2 * g, itemWidth, g};
    layout.openLogItem = {itemX, itemTop + 3 * g, itemWidth, g};
    layout.aboutItem = {itemX, itemTop + 4 * g, itemWidth, g};

    // Both continue arrows share one box at (907, 495); only their slack differs, at 96 and 172
    // pixels.
    const ButtonBox continueBox{truncated((W - g) - g * 0.75), truncated(g * 0.5 + (H - 2 * g)), g,
                                g};
    layout.continueButton = continueBox;
    layout.continueAnywayButton = continueBox;
    layout.continueSlack = truncated(W * 0.1);
    layout.continueAnywaySlack = truncated(W * 0.18);
    layout.tryAgainButton = {truncated(g * 0.8), truncated(H - g * 1.5), truncated(W * 0.4 + g), g};

    // The bars end one margin left of the server buttons. upperBar starts at panelTop and lowerBar
    // ends one margin above the bottom, giving {14, 400, 710, 456} and {14, 470, 710, 526}.
    const std::int32_t barRight = layout.moddedServerButton.x - m;
    layout.upperBar = {m, layout.panelTop, barRight, layout.panelTop + layout.barHeight};
    layout.lowerBar = {m, (H - m) - layout.barHeight, barRight, H - m};
    // The progress panel widens both bars by a quarter of a bar height on each side: 56 × 0.25 =
    // 14, so the panel is {0, 400, 724, 526}.
    const double quarter = (layout.upperBar.bottom - layout.upperBar.top) * 0.25;
    layout.progressPanelRect = {truncated(layout.upperBar.left - quarter), layout.upperBar.top,
                                truncated(layout.lowerBar.right + quarter), layout.lowerBar.bottom};
    return layout;
}

AboutScrollBar aboutScrollBar(const WindowLayout& layout, std::int32_t aboutScroll,
                              std::int32_t aboutLineCount) {
    const Rectangle& dialog = layout.dialogRect;
    AboutScrollBar bar;
    // The column is a hundredth of the width (9 pixels at 960) right of the dialog. The track line
    // lies at the column's middle, x 934.
    const std::int32_t columnWidth = truncated(layout.width * 0.01);
    bar.trackX = dialog.right + columnWidth / 2;
    bar.trackTop = dialog.top;
    bar.trackHeight = dialog.bottom - dialog.top;
    bar.thumbX = dialog.right;
    bar.thumbWidth = columnWidth;
    bar.thumbHeight = truncated(bar.trackHeight * 0.1);
    bar.thumbTop = dialog.top;
    // Example: 37 lines at scroll 10 give 10 / 20 = 0.5 of the free 405 pixels of a 450-pixel
    // track, so the thumb's top moves down 202.
    if (aboutLineCount > aboutVisibleLines) {
        const float position = static_cast<float>(aboutScroll) /
                               static_cast<float>(aboutLineCount - aboutVisibleLines);
        bar.thumbTop += truncated(position * static_cast<float>(bar.trackHeight - bar.thumbHeight));
    }
    return bar;
}

BoxF overlayBox(const WindowLayout& layout) {
    const std::int32_t g = layout.iconSize;
    // Same position and size as dialogRect: (30, 30, 900, 450) at 960×540.
    return BoxF{static_cast<float>(g), static_cast<float>(g),
                static_cast<float>(layout.width - 2 * g),
                static_cast<float>(layout.height - 3 * g)};
}

BoxF nicknameField(const WindowLayout& layout) {
    // The width and height use integer division: at 960×540 the field is (240, 300, 480, 67).
    return BoxF{static_cast<float>(layout.windowRect.left + layout.width / 4),
                static_cast<float>(layout.windowRect.top + layout.height * 0.5555555555555556),
                static_cast<float>(layout.width / 2), static_cast<float>(layout.height / 8)};
}

BoxF nicknameCaret(const BoxF& field, float textWidth, float fontPixels) {
    // Example: a 21-pixel font gives a 1-pixel bar and a 3-pixel gap. With 100 pixels of text in
    // the field above, the caret lands at x = 240 + 290 + 3 = 533 and y = 300 + 23 = 323.
    const float width = std::max(1.0f, std::floor(fontPixels / 14.0f));
    // The gap is the kit's text padding, a sixth of the em.
    const float gap = std::max(2.0f, std::floor(fontPixels / 6.0f));
    const float height = fontPixels;
    // On whole pixels, so that the bar is sharp.
    const float x = std::floor(std::min(field.x + (field.width + textWidth) / 2.0f + gap,
                                        field.x + field.width - width - 1.0f));
    return BoxF{x, std::floor(field.y + (field.height - height) / 2.0f), width, height};
}
