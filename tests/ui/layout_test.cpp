/*
 * Checks the pure geometry helpers against numbers worked out by hand. placeWindow sizes the
 * window and centres it on the primary screen, and frameIntervalFor turns a refresh rate into a
 * frame delay. computeLayout derives every widget box and panel rectangle from the window size,
 * and aboutScrollBar, nicknameField and nicknameCaret derive smaller shapes from a computed
 * layout. Each table-driven test makes one call per case and compares the result field by field,
 * streaming the case name or widget index into the failure message so a mismatch names its row. No
 * test here needs a window or renderer.
 */
#include "ui/model/layout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Formats a box as "x,y widthxheight" for failure messages, because the equality check alone only
// reports that two boxes differ.
std::string describe(const ButtonBox& box) {
    return std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) +
           "x" + std::to_string(box.height);
}

// Formats a rectangle by its four edges (left, top, right, bottom), the same order the expected
// rectangles use in the tables below.
std::string describe(const Rectangle& rectangle) {
    return '{' + std::to_string(rectangle.left) + "," + std::to_string(rectangle.top) + "," +
           std::to_string(rectangle.right) + "," + std::to_string(rectangle.bottom) + "}";
}

TEST(ScreenRules, SizePositionAndScaleFollowThePrimaryScreen) {
    struct Case {
        const char* name;
        int screenWidth, screenHeight;
        WindowPlacement expected;
    };
    // The window is half the screen height, and its width follows at 16:9. A screen 1024 high
    // gives 512, and 512 × 16 / 9 = 910.2 truncates to 910, placed at (1280 − 910) / 2 = 185.
    // Below a 960-pixel screen height the window stays 853 × 480. On a 1366-wide screen the left
    // edge is (1366 − 853) / 2 = 256.5, truncated to 256. On an 800-wide screen it is (800 − 853)
    // / 2 = −26.5, truncated toward zero to −26.
    const Case cases[] = {
        {"full HD", 1920, 1080, {960, 540, 480, 270, 0.5f}},
        {"4K draws pictures at stored size", 3840, 2160, {1920, 1080, 960, 540, 1.0f}},
        {"1440p", 2560, 1440, {1280, 720, 640, 360, 0.0f}},
        {"5:4 screen", 1280, 1024, {910, 512, 185, 256, 0.0f}},
        {"under 960 high gives the minimum", 1366, 768, {853, 480, 256, 144, 0.0f}},
        {"narrower than the window goes negative", 800, 600, {853, 480, -26, 60, 0.0f}},
    };
    for (const Case& c : cases) {
        const WindowPlacement placement = placeWindow(c.screenWidth, c.screenHeight);
        EXPECT_EQ(placement.width, c.expected.width) << c.name;
        EXPECT_EQ(placement.height, c.expected.height) << c.name;
        EXPECT_EQ(placement.left, c.expected.left) << c.name;
        EXPECT_EQ(placement.top, c.expected.top) << c.name;
        // A scale of 0 in the table marks a case whose scale is not checked, so only full HD (0.5)
        // and 4K (1.0) pin the scale down.
        if (c.expected.scale != 0.0f) {
            EXPECT_EQ(placement.scale, c.expected.scale) << c.name;
        }
    }
}

// The delay is 1000 divided by the rate in whole milliseconds, after the rate is clamped to 30–60
// Hz. So 144 and 75 Hz both give the 60 Hz value of 16, 50 Hz gives 20, and 24 and 0 Hz give the
// 30 Hz value of 33.
TEST(ScreenRules, FrameIntervalClampsTheRefreshRate) {
    const struct {
        int hertz;
        std::uint32_t milliseconds;
    } cases[] = {{144, 16}, {75, 16}, {60, 16}, {50, 20}, {30, 33}, {24, 33}, {0, 33}};
    for (const auto& c : cases) {
        EXPECT_EQ(frameIntervalFor(c.hertz), c.milliseconds) << c.hertz << " Hz";
    }
    EXPECT_EQ(clampRefreshRate(0), 30) << "an unknown rate counts as 30 Hz";
}

// One row of expected values. ButtonBox fields are written {x, y, width, height} and Rectangle
// fields {left, top, right, bottom}, matching the two describe helpers.
struct LayoutCase {
    const char* name;
    int width, height;
    int iconSize, fontPixels, panelTop, margin, barHeight;
    ButtonBox closeButton, menuButton, minimiseButton, moddedServer, survivalServer, rpServer;
    // aboutItem here holds the third menu row. The test compares it with the speed limit entry,
    // and shifts it down one and two icon heights for the log and About entries.
    ButtonBox siteLink, discordLink, checkFilesItem, changeNicknameItem, aboutItem;
    ButtonBox continueButton, tryAgainButton;
    int continueSlack, continueAnywaySlack;
    Rectangle upperBar, lowerBar, progressPanel, contentRect, dialogRect;
};

// The rows share fixed relations that help when adding one, shown here for 960 × 540. The title
// icons are iconSize square, and the close icon sits flush right (960 − 30 = 930). The server
// buttons start at the progress panel's right edge (724). upperBar starts at panelTop, and
// lowerBar ends a margin above the bottom (540 − 14 = 526). contentRect runs from the title bar
// down to panelTop. dialogRect is inset by iconSize at the sides and ends two icon heights above
// the bottom (540 − 60 = 480).
TEST(Layout, EveryRectangleIsArithmeticOfTheWindowSize) {
    // Expected values worked out from the formulas by hand (a script), not
    // by running this code.
    const LayoutCase cases[] = {
        {"960 x 540",
         960,
         540,
         30,
         21,
         400,
         14,
         56,
         {930, 0, 30, 30},
         {900, 1, 30, 30},
         {870, 0, 30, 30},
         {724, 331, 222, 58},
         {724, 400, 222, 58},
         {724, 469, 222, 58},
         {14, 64, 62, 62},
         {14, 140, 62, 62},
         {706, 55, 240, 30},
         {706, 85, 240, 30},
         {706, 115, 240, 30},
         {907, 495, 30, 30},
         {24, 495, 414, 30},
         96,
         172,
         {14, 400, 710, 456},
         {14, 470, 710, 526},
         {0, 400, 724, 526},
         {0, 30, 960, 400},
         {30, 30, 930, 480}},
        {"853 x 480, the minimum",
         853,
         480,
         26,
         18,
         356,
         12,
         50,
         {827, 0, 26, 26},
         {801, 1, 26, 26},
         {775, 0, 26, 26},
         {646, 294, 195, 51},
         {646, 356, 195, 51},
         {646, 418, 195, 51},
         {12, 58, 56, 56},
         {12, 126, 56, 56},
         {627, 47, 213, 26},
         {627, 73, 213, 26},
         {627, 99, 213, 26},
         {807, 441, 26, 26},
         {20, 441, 367, 26},
         85,
         153,
         {12, 356, 634, 406},
         {12, 418, 634, 468},
         {0, 356, 646, 468},
         {0, 26, 853, 356},
         {26, 26, 827, 428}},
        {"1920 x 1080",
         1920,
         1080,
         60,
         42,
         800,
         28,
         112,
         {1860, 0, 60, 60},
         {1800, 1, 60, 60},
         {1740, 0, 60, 60},
         {1447, 673, 445, 116},
         {1447, 800, 445, 116},
         {1447, 927, 445, 116},
         {28, 108, 125, 125},
         {28, 261, 125, 125},
         {1412, 110, 480, 60},
         {1412, 170, 480, 60},
         {1412, 230, 480, 60},
         {1815, 990, 60, 60},
         {48, 990, 828, 60},
         192,
         345,
         {28, 800, 1419, 912},
         {28, 940, 1419, 1052},
         {0, 800, 1447, 1052},
         {0, 60, 1920, 800},
         {60, 60, 1860, 960}},
        {"1280 x 720",
         1280,
         720,
         40,
         28,
         533,
         18,
         75,
         {1240, 0, 40, 40},
         {1200, 1, 40, 40},
         {1160, 0, 40, 40},
         {963, 444, 299, 78},
         {963, 533, 299, 78},
         {963, 622, 299, 78},
         {18, 78, 84, 84},
         {18, 180, 84, 84},
         {942, 73, 320, 40},
         {942, 113, 320, 40},
         {942, 153, 320, 40},
         {1210, 660, 40, 40},
         {32, 660, 552, 40},
         128,
         230,
         {18, 533, 945, 608},
         {18, 627, 945, 702},
         {0, 533, 963, 702},
         {0, 40, 1280, 533},
         {40, 40, 1240, 640}},
        {"910 x 512",
         910,
         512,
         28,
         20,
         379,
         13,
         53,
         {882, 0, 28, 28},
         {854, 1, 28, 28},
         {826, 0, 28, 28},
         {686, 313, 211, 55},
         {686, 379, 211, 55},
         {686, 445, 211, 55},
         {13, 61, 59, 59},
         {13, 133, 59, 59},
         {669, 51, 227, 28},
         {669, 79, 227, 28},
         {669, 107, 227, 28},
         {861, 470, 28, 28},
         {22, 470, 392, 28},
         91,
         163,
         {13, 379, 673, 432},
         {13, 446, 673, 499},
         {0, 379, 686, 499},
         {0, 28, 910, 379},
         {28, 28, 882, 456}},
    };
    for (const LayoutCase& c : cases) {
        // Each row makes one computeLayout call, and every check below reads that same
        // WindowLayout.
        const WindowLayout layout = computeLayout(c.width, c.height);
        EXPECT_EQ(layout.iconSize, c.iconSize) << c.name;
        // The title bar height is checked against iconSize, so the two must stay equal.
        EXPECT_EQ(layout.titleBarHeight, c.iconSize) << c.name;
        EXPECT_EQ(layout.fontPixels, c.fontPixels) << c.name;
        EXPECT_EQ(layout.panelTop, c.panelTop) << c.name;
        EXPECT_EQ(layout.margin, c.margin) << c.name;
        EXPECT_EQ(layout.barHeight, c.barHeight) << c.name;
        // Pairs each computed box with its expected box so that one loop can compare them all. A
        // failure names the widget by its index in this list, so reordering the list changes the
        // printed indices.
        const std::pair<ButtonBox, ButtonBox> boxes[] = {
            {layout.closeButton, c.closeButton},
            {layout.menuButton, c.menuButton},
            {layout.minimiseButton, c.minimiseButton},
            {layout.moddedServerButton, c.moddedServer},
            {layout.survivalServerButton, c.survivalServer},
            {layout.rpServerButton, c.rpServer},
            {layout.siteLink, c.siteLink},
            {layout.discordLink, c.discordLink},
            {layout.checkFilesItem, c.checkFilesItem},
            {layout.changeNicknameItem, c.changeNicknameItem},
            // The speed limit and log entries take the third and fourth rows;
            // About is two rows lower.
            {layout.speedLimitItem, c.aboutItem},
            {layout.openLogItem,
             ButtonBox{c.aboutItem.x, c.aboutItem.y + c.iconSize, c.aboutItem.width, c.iconSize}},
            {layout.aboutItem, ButtonBox{c.aboutItem.x, c.aboutItem.y + 2 * c.iconSize,
                                         c.aboutItem.width, c.iconSize}},
            {layout.continueButton, c.continueButton},
            {layout.continueAnywayButton, c.continueButton},
            {layout.tryAgainButton, c.tryAgainButton},
        };
        for (std::size_t index = 0; index < std::size(boxes); ++index) {
            EXPECT_EQ(boxes[index].first, boxes[index].second)
                << c.name << ", widget #" << index << ": expected " << describe(boxes[index].second)
                << ", got " << describe(boxes[index].first);
        }
        EXPECT_EQ(layout.continueSlack, c.continueSlack) << c.name;
        EXPECT_EQ(layout.continueAnywaySlack, c.continueAnywaySlack) << c.name;
        // Rectangles are compared the same way: index 0 is the upper bar and index 4 the dialog.
        const std::pair<Rectangle, Rectangle> rectangles[] = {
            {layout.upperBar, c.upperBar},
            {layout.lowerBar, c.lowerBar},
            {layout.progressPanelRect, c.progressPanel},
            {layout.contentRect, c.contentRect},
            {layout.dialogRect, c.dialogRect},
        };
        for (std::size_t index = 0; index < std::size(rectangles); ++index) {
            EXPECT_EQ(rectangles[index].first, rectangles[index].second)
                << c.name << ", rectangle #" << index << ": expected "
                << describe(rectangles[index].second) << ", got "
                << describe(rectangles[index].first);
        }
    }
}

TEST(Layout, MenuOutlineHasSevenPointsUnderTheGear) {
    // At 960 × 540 the outline rises to a small peak at (916, 40) between x 901 and 931. It then
    // runs out to the right edge at 946 (the window width less the margin) and down to 205, which
    // is 55 plus five 30-pixel menu rows. From there it goes across to the items' left x of 706
    // and back up to the top edge.
    const WindowLayout layout = computeLayout(960, 540);
    const PointF expected[] = {{916, 40},  {931, 55}, {946, 55}, {946, 205},
                               {706, 205}, {706, 55}, {901, 55}};
    for (std::size_t index = 0; index < 7; ++index) {
        EXPECT_EQ(layout.menuOutline[index], expected[index])
            << "point " << index + 1 << ": expected (" << expected[index].x << ", "
            << expected[index].y << "), got (" << layout.menuOutline[index].x << ", "
            << layout.menuOutline[index].y << ")";
    }
    const WindowLayout small = computeLayout(853, 480);
    // At 853 × 480 the outline's left edge is the fraction 627.75, while the integer menu items
    // start at 627. The outline's points are therefore compared as floats rather than snapped to
    // the item boxes.
    EXPECT_FLOAT_EQ(small.menuOutline[4].x, 627.75f) << "menu left edge at the minimum window";
}

TEST(Layout, AboutScrollBarThumbFollowsTheScrollRange) {
    // The track spans the dialog's 450 pixels from y 30 to 480, and the thumb is 45 high, leaving
    // 405 pixels of travel. With 100 lines and 17 to a page, the last scroll position is 83.
    // Scroll 41 therefore moves the thumb 41 / 83 × 405 = 200.06 pixels, truncated to 200, below y
    // 30.
    const WindowLayout layout = computeLayout(960, 540);
    const struct {
        int scroll, lines, thumbTop;
    } cases[] = {
        {0, 11, 30},     // fewer lines than fit: the thumb stays at the top
        {0, 17, 30},     // exactly a page
        {0, 100, 30},    // top of a long text
        {83, 100, 435},  // last position: thumb at the bottom (30 + 450 - 45)
        {41, 100, 230},  // 41 / 83 x 405 = 200.06
    };
    for (const auto& c : cases) {
        const AboutScrollBar bar = aboutScrollBar(layout, c.scroll, c.lines);
        EXPECT_EQ(bar.trackX, 934);
        EXPECT_EQ(bar.thumbWidth, 9);
        EXPECT_EQ(bar.thumbHeight, 45);
        EXPECT_EQ(bar.thumbTop, c.thumbTop) << "scroll " << c.scroll << " of " << c.lines;
    }
}

TEST(Layout, NicknameFieldIsNotTruncatedVertically) {
    // In both sizes the field is half the window wide, starts a quarter of the way in, and has its
    // top at five ninths of the height: 540 × 5 / 9 = 300 and 480 × 5 / 9 = 266.67. The smaller
    // window still gets a field 60 pixels high.
    const BoxF small = nicknameField(computeLayout(853, 480));
    EXPECT_FLOAT_EQ(small.x, 213.0f);
    EXPECT_NEAR(small.y, 266.67f, 0.01f);
    EXPECT_FLOAT_EQ(small.width, 426.0f);
    EXPECT_FLOAT_EQ(small.height, 60.0f);
    const BoxF usual = nicknameField(computeLayout(960, 540));
    EXPECT_FLOAT_EQ(usual.x, 240.0f);
    EXPECT_FLOAT_EQ(usual.y, 300.0f);
    EXPECT_FLOAT_EQ(usual.width, 480.0f);
    EXPECT_FLOAT_EQ(usual.height, 67.0f);
}

TEST(Layout, NicknameCaretFollowsTheCentredText) {
    const BoxF field = nicknameField(computeLayout(960, 540));  // 480 x 67 at (240, 300)
    // The caret sits at the field's centre (240 + 480 / 2 = 480), plus half the text width, plus 4
    // for a sixth of the 28-pixel em. Its top is 300 + (67 − 28) / 2 = 319.5, which lands on 319.
    // With a 37-pixel text, 480 + 18.5 = 498.5 lands on 498 before the 4 is added, giving 502.
    const BoxF empty = nicknameCaret(field, 0.0f, 28.0f);
    EXPECT_FLOAT_EQ(empty.x, 480.0f + 4.0f) << "the field's centre and a sixth of the em";
    EXPECT_FLOAT_EQ(empty.width, 2.0f);
    EXPECT_FLOAT_EQ(empty.height, 28.0f);
    EXPECT_FLOAT_EQ(empty.y, 319.0f) << "centred in the field's 67 pixels, on a whole pixel";
    EXPECT_FLOAT_EQ(nicknameCaret(field, 100.0f, 28.0f).x, 530.0f + 4.0f)
        << "half the text's width right of the centre";
    EXPECT_FLOAT_EQ(nicknameCaret(field, 37.0f, 28.0f).x, 502.0f) << "498.5 + 4, on a whole pixel";
    // A text far wider than the field would push the caret past its right side, so the caret's
    // right edge must stay at or left of x 720.
    const BoxF wide = nicknameCaret(field, 1000.0f, 28.0f);
    EXPECT_LE(wide.x + wide.width, field.x + field.width) << "never beyond the field";
}

}  // namespace
