/*
 * Drives ImageButton through scripted track, press and release calls and checks its three flags,
 * whether it marked its DirtyRegion, and how far slack widens its hit area. Each button is placed
 * with a ButtonBox and given its region through the repaint pointer before any step. The menu
 * outline from computeLayout(960, 540) is checked by point tests and by triangulating it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/model/image_button.hpp"
#include "ui/model/layout.hpp"
#include "ui/model/polygon.hpp"

namespace {

// Snapshot of the three button flags, so that a case can state them and describe can print both
// sides.
struct Flags {
    bool hovered, pressed, clicked;
};

std::string describe(const Flags& flags) {
    return std::string("hovered ") + (flags.hovered ? "1" : "0") + ", pressed " +
           (flags.pressed ? "1" : "0") + ", clicked " + (flags.clicked ? "1" : "0");
}

enum class Action { Track, Press, Release };

struct Step {
    Action action;
    int x, y;
};

// A 30 x 30 button at (100, 50).
TEST(ImageButton, PointerSequencesLeaveTheExpectedFlags) {
    // Steps run in order; expected is the flag state after the last step, and repainted says
    // whether any step marked the region.
    struct Case {
        const char* name;
        bool disabled;
        std::vector<Step> steps;
        Flags expected;
        bool repainted;
    };
    const Case cases[] = {
        {"hover", false, {{Action::Track, 110, 60}}, {true, false, false}, true},
        {"press and release on it",
         false,
         {{Action::Track, 110, 60}, {Action::Press, 110, 60}, {Action::Release, 111, 61}},
         {true, false, true},
         true},
        {"release without a press still clicks",
         false,
         {{Action::Release, 110, 60}},
         {true, false, true},
         true},
        {"press, release elsewhere clears nothing",
         false,
         {{Action::Press, 110, 60}, {Action::Release, 300, 300}},
         {false, true, false},
         true},
        {"then moving off cancels the press",
         false,
         {{Action::Press, 110, 60}, {Action::Release, 300, 300}, {Action::Track, 300, 300}},
         {false, false, false},
         true},
        {"press outside does nothing",
         false,
         {{Action::Press, 99, 60}},
         {false, false, false},
         false},
        {"right and bottom edges are outside",
         false,
         {{Action::Track, 130, 60}, {Action::Track, 110, 80}},
         {false, false, false},
         false},
        {"disabled ignores everything",
         true,
         {{Action::Track, 110, 60}, {Action::Press, 110, 60}, {Action::Release, 110, 60}},
         {false, false, false},
         false},
    };
    // A fresh button and DirtyRegion for each case keep one case's flags and marks out of the
    // next.
    for (const Case& c : cases) {
        DirtyRegion repaint;
        ImageButton button;
        button.place(ButtonBox{100, 50, 30, 30});
        button.disabled = c.disabled;
        button.repaint = &repaint;
        for (const Step& step : c.steps) {
            switch (step.action) {
                case Action::Track:
                    button.track(step.x, step.y);
                    break;
                case Action::Press:
                    button.press(step.x, step.y);
                    break;
                case Action::Release:
                    button.release(step.x, step.y);
                    break;
            }
        }
        // All three flags are compared in one check, so a failure prints the whole expected and
        // actual state.
        const Flags got{button.hovered, button.pressed, button.clicked};
        EXPECT_TRUE(got.hovered == c.expected.hovered && got.pressed == c.expected.pressed &&
                    got.clicked == c.expected.clicked)
            << c.name << ": expected " << describe(c.expected) << ", got " << describe(got);
        EXPECT_EQ(repaint.dirty, c.repainted) << c.name;
        if (c.repainted) {
            // The area is left, top, right, bottom. The 30 x 30 box at (100, 50) gives right 100 +
            // 30 = 130 and bottom 50 + 30 = 80, which is also why x 130 and y 80 count as outside.
            EXPECT_EQ(repaint.area, (Rectangle{100, 50, 130, 80})) << c.name;
        }
    }
}

// Hovering at (5, 5) sets the flag. On an enabled button, moving to (-1, -1) would clear it, but
// once disabled the flag stays set.
TEST(ImageButton, DisabledButtonKeepsItsFlags) {
    ImageButton button;
    button.place(ButtonBox{0, 0, 30, 30});
    button.track(5, 5);
    button.disabled = true;
    button.track(-1, -1);
    EXPECT_TRUE(button.hovered) << "a disabled button does not change its hovered flag";
}

TEST(ImageButton, SlackWidensTheAreaToTheLeft) {
    // continueButton at 960 x 540: x 907, slack 96.
    const WindowLayout layout = computeLayout(960, 540);
    ImageButton button;
    button.place(layout.continueButton);
    button.slack = layout.continueSlack;
    const struct {
        int x;
        bool hit;
    } cases[] = {{907 - 95, true}, {907 - 96, false}, {906, true},
                 {936, true},      {907 + 95, true},  {907 + 96, false}};
    // With x 907 and slack 96, hits run from 907 - 95 to 907 + 95, and the next pixel on each side
    // misses.
    for (const auto& c : cases) {
        EXPECT_EQ(button.hitTest(c.x, 500), c.hit) << "x " << c.x;
    }
    // x 900 lies inside the slack, so this miss at y 494 comes from the unchanged vertical range.
    EXPECT_FALSE(button.hitTest(900, 494)) << "slack widens only horizontally";

    // A slack wider than the button reaches past its right edge too.
    ImageButton narrow;
    narrow.place(ButtonBox{100, 0, 10, 10});
    narrow.slack = 20;
    // The 10-wide box starting at 100 ends at 109, yet slack 20 carries hits to 119 and stops
    // before 120.
    EXPECT_TRUE(narrow.hitTest(119, 5));
    EXPECT_FALSE(narrow.hitTest(120, 5));
}

TEST(MenuOutline, HitTestFollowsThePointerAndTheBox) {
    const WindowLayout layout = computeLayout(960, 540);
    const struct {
        const char* name;
        float x, y;
        bool inside;
    } cases[] = {
        {"inside the box", 800, 100, true},
        {"inside the pointer triangle", 916, 50, true},
        {"beside the pointer, above the box", 940, 45, false},
        {"left of the box", 700, 100, false},
        {"below the box", 800, 206, false},
        {"on the gear above the tip", 916, 20, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pointInPolygon(layout.menuOutline, c.x, c.y), c.inside) << c.name;
    }
}

TEST(MenuOutline, TrianglesCoverTheOutlineExactlyOnce) {
    const WindowLayout layout = computeLayout(960, 540);
    const auto triangles = triangulate(layout.menuOutline);
    ASSERT_FALSE(triangles.empty());
    double area = 0;
    // Each term is half the absolute cross product of two edges, which is the triangle's area.
    // Overlapping triangles push the sum above the outline's area.
    for (const auto& t : triangles) {
        area += std::abs((t[1].x - t[0].x) * (t[2].y - t[0].y) -
                         (t[2].x - t[0].x) * (t[1].y - t[0].y)) /
                2.0;
    }
    // 240 x 150 box (five entries) plus the 30-wide, 15-high pointer.
    EXPECT_DOUBLE_EQ(area, 240.0 * 150.0 + 30.0 * 15.0 / 2.0);
    // Every triangle's centre lies inside the outline (none fills outside).
    for (const auto& t : triangles) {
        // The centroid check catches a triangle lying outside the outline, which the area sum
        // alone could offset against a gap.
        const float cx = (t[0].x + t[1].x + t[2].x) / 3.0f;
        const float cy = (t[0].y + t[1].y + t[2].y) / 3.0f;
        EXPECT_TRUE(pointInPolygon(layout.menuOutline, cx, cy)) << cx << ", " << cy;
    }
}

}  // namespace
