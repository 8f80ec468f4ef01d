/*
 * Drives the renderer through a real window fixture. The PaintTest cases fill the 960 × 540
 * canvas, draw with the canvas primitives or paint the whole model, then read pixels back and
 * compare them with colours worked out from the drawing rules. A few tests call the pure helpers
 * barDrawing, aboutPage and reportLabels with no drawing at all. Pixel checks use the fixture's
 * near comparison, a red-channel threshold to find bright ink on the grey ground, and shaded to
 * predict translucent black overlays. Text checks bound positions with tolerances rather than
 * exact glyph pixels.
 */
#include "ui/paint.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "settings/launcher_settings.hpp"
#include "ui/canvas.hpp"
#include "ui/model/about_page.hpp"
#include "ui/model/polygon.hpp"
#include "ui/model/progress_bar.hpp"
#include "window_fixture.hpp"

namespace {

// The ground colour that fillGrey paints, with every channel at 100, well below the red thresholds
// used to find ink.
constexpr Rgb grey{100, 100, 100};

// Expected colour of a translucent black fill over a colour.
Rgb shaded(const Rgb& below, int alpha) {
    // Each channel keeps (255 − alpha) / 255 of its value, with integer truncation. For example,
    // grey 100 under alpha 125 gives 100 × 130 / 255 = 50.98, so 50.
    const auto channel = [&](int value) { return value * (255 - alpha) / 255; };
    return Rgb{channel(below.red), channel(below.green), channel(below.blue)};
}

class PaintTest : public WindowTest {
protected:
    // Hands the tests the screen's canvas so they can call drawing primitives directly instead of
    // painting the whole model.
    Canvas& canvas() { return screen->canvas(); }

    // Covers the whole 960 × 540 window with the same colour as grey, so anything brighter
    // afterwards was drawn by the test.
    void fillGrey() { canvas().fillRectangle(Brush{Colour::fromArgb(0xFF646464)}, 0, 0, 960, 540); }

    // Bounding box of the pixels brighter than the grey ground.
    struct Ink {
        // The starting values lie beyond any pixel, so right stays −1 when no ink is found. right
        // and bottom hold the last inked pixel inclusively, which is why callers add 1 when
        // working out a centre or edge.
        int left = 10000, top = 10000, right = -1, bottom = -1;
    };
    // Scans the half-open box from left to right and top to bottom, counting a pixel as ink when
    // its red channel exceeds 180.
    Ink inkWithin(int left, int top, int right, int bottom) {
        Ink ink;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (pixel(x, y).red > 180) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
            }
        }
        return ink;
    }
};

TEST(BarDrawing, MarkerAndPercentageFollowTheCounters) {
    ProgressBar bar;
    // The bar sits on the upper bar rectangle of a 960 × 540 window, which gives a 690-pixel span.
    // The marker follows current / total, but stops at the 99.5 % position (676) once progress
    // reaches or passes the total. A zero total draws at that same position and reads 0%. The
    // percentage is truncated, so 1 of 3 reads 33%, and it is capped at six digits.
    bar.place(Rectangle{14, 400, 710, 456});
    const struct {
        const char* name;
        std::uint64_t current, total;
        int markerX;
        const char* percentage;
    } cases[] = {
        {"25 %", 25, 100, 162, "25%"},
        {"50 %", 50, 100, 335, "50%"},
        {"100 % stops at 99.5 %", 100, 100, 676, "100%"},
        {"150 % reads 150% at the 99.5 % position", 150, 100, 676, "150%"},
        {"total 0 reads 0% at the 99.5 % position", 7, 0, 676, "0%"},
        {"1 of 3", 1, 3, 220, "33%"},
        {"nothing yet", 0, 100, -9, "0%"},
        {"far past the total stops at six digits", 1'000'000'000'000, 1, 676, "999999%"},
    };
    for (const auto& c : cases) {
        bar.current = c.current;
        bar.total = c.total;
        const BarDrawing drawing = barDrawing(bar);
        EXPECT_EQ(drawing.span, 690);
        EXPECT_EQ(drawing.markerX, c.markerX) << c.name;
        EXPECT_EQ(drawing.percentage, c.percentage) << c.name;
    }
}

TEST(AboutPage, LinesAreCountedAndAtMostTwentyNineShown) {
    std::string text;
    // Forty numbered lines, each ending with a line feed, so the count and the first and last
    // shown lines are easy to predict.
    for (int line = 1; line <= 40; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    const AboutPage top = aboutPage(text, 0);
    EXPECT_EQ(top.lineCount, 40);
    EXPECT_EQ(top.visibleText.rfind("line 1\n", 0), 0u);
    EXPECT_NE(top.visibleText.find("line 29\n"), std::string::npos);
    EXPECT_EQ(top.visibleText.find("line 30\n"), std::string::npos);
    const AboutPage scrolled = aboutPage(text, 5);
    EXPECT_EQ(scrolled.visibleText.rfind("line 6\n", 0), 0u);
    EXPECT_NE(scrolled.visibleText.find("line 34\n"), std::string::npos);
    EXPECT_EQ(scrolled.visibleText.find("line 35\n"), std::string::npos);
    EXPECT_EQ(aboutPage("a\nb", 0).lineCount, 2) << "a last line without a feed counts";

    // The launcher's own About text fits: shown whole, nothing to scroll.
    const AboutPage about = aboutPage(LauncherSettings::aboutText, 0);
    EXPECT_EQ(about.lineCount, 11);
    EXPECT_EQ(about.visibleText, LauncherSettings::aboutText);
}

// At 960 × 540 the layout's text size is 21 pixels. The small font is 21 × 0.8 = 16.8, while the
// normal and bold fonts use 21 unchanged.
TEST_F(PaintTest, SmallFontIsFourFifthsOfTheTextSize) {
    EXPECT_EQ(model->layout.fontPixels, 21);
    EXPECT_FLOAT_EQ(canvas().smallFont.pixels, 16.8f);
    EXPECT_FLOAT_EQ(canvas().normalFont.pixels, 21.0f);
    EXPECT_FLOAT_EQ(canvas().boldFont.pixels, 21.0f);
}

TEST_F(PaintTest, OutlinesCoverOneMorePixelThanFills) {
    fillGrey();
    // The white frame pen outlines a 5 × 5 box at (10, 10) and reaches x 15 and y 15, six pixels
    // across. A 5 × 5 fill at (30, 10) stops at x 34. The cases probe both sides of each edge.
    canvas().drawRectangle(canvas().framePen, 10, 10, 5, 5);
    canvas().fillRectangle(Brush{Colour::fromArgb(0xFF000000)}, 30, 10, 5, 5);
    const Rgb white{255, 255, 255};
    const Rgb black{0, 0, 0};
    const struct {
        const char* name;
        int x, y;
        Rgb expected;
    } cases[] = {
        {"outline top left", 10, 10, white},
        {"outline right edge at x + w", 15, 12, white},
        {"outline bottom edge at y + h", 12, 15, white},
        {"outline inside untouched", 12, 12, grey},
        {"right of the outline", 16, 12, grey},
        {"fill first pixel", 30, 10, black},
        {"fill last pixel at x + w - 1", 34, 14, black},
        {"right of the fill", 35, 12, grey},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(near(pixel(c.x, c.y), c.expected))
            << c.name << ": expected " << describe(c.expected) << ", got "
            << describe(pixel(c.x, c.y));
    }
}

TEST_F(PaintTest, MenuPolygonIsShadedOnceEverywhereInside) {
    fillGrey();
    // The shade brush darkens by alpha 125, so one pass over grey gives 50. A pixel shaded twice
    // would come out darker than that and fail the inside check.
    canvas().fillPolygon(canvas().shadeBrush, model->layout.menuOutline);
    const Rgb inside = shaded(grey, 125);
    int checked = 0;
    // The scan covers the outline's x range (706 to 946) but stops at y 160 rather than 205. That
    // still leaves well over 20000 whole pixels to check.
    for (int y = 30; y < 160; ++y) {
        for (int x = 690; x < 960; ++x) {
            const auto in = [&](float px, float py) {
                return pointInPolygon(model->layout.menuOutline, px, py);
            };
            // Pixels the outline crosses are left out: only whole ones count.
            const bool whollyInside = in(x + 0.01f, y + 0.01f) && in(x + 0.99f, y + 0.01f) &&
                                      in(x + 0.01f, y + 0.99f) && in(x + 0.99f, y + 0.99f);
            // A pixel counts as outside only if four points half a pixel beyond its corners, and
            // its centre, all miss the polygon. Antialiased pixels along the edge are therefore
            // checked neither way.
            const bool whollyOutside = !in(x - 0.5f, y - 0.5f) && !in(x + 1.5f, y - 0.5f) &&
                                       !in(x - 0.5f, y + 1.5f) && !in(x + 1.5f, y + 1.5f) &&
                                       !in(x + 0.5f, y + 0.5f);
            if (whollyInside) {
                // ASSERT stops the test at the first wrong pixel instead of reporting thousands of
                // failures from one fault.
                ASSERT_TRUE(near(pixel(x, y), inside))
                    << "(" << x << ", " << y << ") inside: expected " << describe(inside)
                    << ", got " << describe(pixel(x, y));
                ++checked;
            } else if (whollyOutside) {
                ASSERT_TRUE(near(pixel(x, y), grey))
                    << "(" << x << ", " << y << ") outside: got " << describe(pixel(x, y));
            }
        }
    }
    // Guards against the loops checking nothing, which would happen if the outline moved out of
    // the scanned area.
    EXPECT_GT(checked, 20000) << "the menu's inside was checked";
}

TEST_F(PaintTest, TextIsInsetAndAligned) {
    const TextBox box{100, 100, 400, 60};
    // Aligned text is inset by a sixth of the 21-pixel em, 3.5 pixels, from the box side it is
    // aligned to.
    const float padding = 21.0f / 6.0f;
    fillGrey();
    canvas().drawText("Initializing...", canvas().normalFont, canvas().textBrush, box,
                      canvas().centredFormat);
    const Ink centred = inkWithin(100, 100, 500, 160);
    ASSERT_GE(centred.right, 0) << "the text was drawn";
    // The centre of the inked box, (left + right + 1) / 2, must land on the box centre (300, 130).
    // The tolerances of 2 and 4 pixels allow for glyph shapes and the font's vertical metrics.
    EXPECT_NEAR((centred.left + centred.right + 1) / 2.0, 300.0, 2.0) << "centred horizontally";
    EXPECT_NEAR((centred.top + centred.bottom + 1) / 2.0, 130.0, 4.0) << "centred vertically";

    fillGrey();
    canvas().drawText("Try again", canvas().normalFont, canvas().textBrush, box,
                      canvas().leftMiddleFormat);
    // The search runs 10 pixels beyond the box on each side, so ink drawn past its edges would
    // still be found.
    const Ink left = inkWithin(90, 100, 510, 160);
    EXPECT_NEAR(left.left, 100 + padding, 2.5) << "a sixth of an em from the left edge";

    fillGrey();
    canvas().drawText("Continue", canvas().normalFont, canvas().textBrush, box,
                      canvas().rightMiddleFormat);
    const Ink right = inkWithin(90, 100, 510, 160);
    EXPECT_NEAR(right.right + 1, 500 - padding, 2.5) << "a sixth of an em from the right edge";

    fillGrey();
    canvas().drawText("a label much too long to fit in the narrow rectangle at all",
                      canvas().normalFont, canvas().textBrush, TextBox{100, 100, 120, 60},
                      TextFormat{TextAlignment::Near, TextAlignment::Centre, false});
    // This search covers the whole window, so any ink that escaped the 120 × 60 box, right of x
    // 220 or above y 100, is caught.
    const Ink clipped = inkWithin(0, 0, 960, 540);
    EXPECT_LT(clipped.right, 220) << "text is clipped to its rectangle";
    EXPECT_GT(clipped.top, 100);
    EXPECT_LT(clipped.bottom - clipped.top, 30) << "no-wrap text stays on one line";
}

TEST_F(PaintTest, StatusBoxHidesBothBars) {
    // While a status text is set, it takes over the progress panel. Pixels sampled every third row
    // and column over x 0–723 and y 400–525 must stay exactly the same, with zero tolerance,
    // whether or not both bars are visible.
    model->statusText = "Checking for updates...";
    paint();
    std::vector<Rgb> withoutBars;
    for (int y = 400; y < 526; y += 3) {
        for (int x = 0; x < 724; x += 3) {
            withoutBars.push_back(pixel(x, y));
        }
    }
    for (ProgressBar* bar : {&model->upperBar, &model->lowerBar}) {
        bar->visible = true;
        bar->label = "File 3 of 12";
        bar->current = 60;
    }
    paint();
    std::size_t index = 0;
    for (int y = 400; y < 526; y += 3) {
        for (int x = 0; x < 724; x += 3) {
            ASSERT_TRUE(near(pixel(x, y), withoutBars[index++], 0))
                << "(" << x << ", " << y << ") changed when the bars became visible";
        }
    }
    // The box: outlined at x 14 and x 709 (w - 1 wide), then shaded over.
    const Rgb dimmedWhite = shaded(Rgb{255, 255, 255}, 125);
    // Shaded white is 255 × 130 / 255 = 130 per channel: the white outline seen through the box's
    // translucent shade.
    EXPECT_TRUE(near(pixel(14, 450), dimmedWhite)) << describe(pixel(14, 450));
    EXPECT_TRUE(near(pixel(709, 450), dimmedWhite)) << describe(pixel(709, 450));
    EXPECT_FALSE(near(pixel(710, 450), dimmedWhite)) << "the box ends at x 709";

    // Clearing the text must let the bars show again. One differing sample is enough to prove it,
    // which is why both loops stop early.
    model->statusText.clear();
    paint();
    bool differs = false;
    index = 0;
    for (int y = 400; y < 526 && !differs; y += 3) {
        for (int x = 0; x < 724 && !differs; x += 3) {
            differs = !near(pixel(x, y), withoutBars[index++], 0);
        }
    }
    EXPECT_TRUE(differs) << "without a status text the bars show";
}

TEST_F(PaintTest, MarkerStandsAtTheProgress) {
    model->statusText.clear();
    model->upperBar.visible = true;
    model->upperBar.label.clear();
    // Green of the marker's centre column (marker 56 wide) against the
    // same column with the marker elsewhere.
    const auto greenAt = [&](std::uint64_t percent, int x) {
        model->upperBar.current = percent;
        paint();
        return pixel(x, 428).green - pixel(x, 428).red;
    };
    const struct {
        std::uint64_t percent;
        int markerX;
    } cases[] = {{25, 162}, {50, 335}, {100, 676}};
    for (const auto& c : cases) {
        // The marker is 56 wide, so adding 28 gives its centre column. The comparison paints the
        // marker elsewhere (at 25 % for the 50 % case, otherwise at 50 %) so that the same column
        // is measured without it.
        const int column = c.markerX + 28;
        const std::uint64_t elsewhere = c.percent == 50 ? 25 : 50;
        EXPECT_GT(greenAt(c.percent, column), greenAt(elsewhere, column) + 20)
            << c.percent << " %: the marker's glow stands at x " << column;
    }
}

// The lower bar's longest label (a large download, counted and timed) gives
// way before it runs into the percentage on its right: its speed goes first.
TEST_F(PaintTest, LowerBarLabelWithBytesAndTimeLeftClearsThePercentage) {
    // A copy of the lower bar, drawn with drawBarText alone, so the model's own bar and the rest
    // of the view add no ink.
    ProgressBar bar = model->lowerBar;
    bar.visible = true;
    bar.label = "File 1234 of 5678 | 12.34 GiB of 30.00 GiB (12.34 MB/s), 2 h 07 min left";
    // 1234 of 5678 is 21.7 %, which the percentage shows truncated as 21%.
    bar.current = 1234;
    bar.total = 5678;
    fillGrey();
    drawBarText(bar, canvas(), canvas().normalFont, canvas().textBrush);
    std::vector<int> inkedColumns;
    // Records each column that holds at least one bright pixel; break moves on to the next column
    // after the first hit.
    for (int x = bar.left; x < bar.right; ++x) {
        for (int y = bar.top; y < bar.bottom; ++y) {
            if (pixel(x, y).red > 180) {
                inkedColumns.push_back(x);
                break;
            }
        }
    }
    ASSERT_FALSE(inkedColumns.empty());
    // The widest blank run between inked columns parts the label from "21%".
    int widestGap = 0;
    int gapEnd = 0;
    // Tracks the largest step between consecutive inked columns, and gapEnd, the first inked
    // column after that gap.
    for (std::size_t index = 1; index < inkedColumns.size(); ++index) {
        if (inkedColumns[index] - inkedColumns[index - 1] > widestGap) {
            widestGap = inkedColumns[index] - inkedColumns[index - 1];
            gapEnd = inkedColumns[index];
        }
    }
    EXPECT_GT(widestGap, 20) << "the label runs into the percentage";
    // The gap must end within 80 pixels of the bar's right edge, where the percentage sits. It
    // must also begin more than 400 pixels in, so most of the label survived.
    EXPECT_GT(gapEnd, bar.right - 80) << "the widest gap is the one before the percentage";
    EXPECT_GT(gapEnd - widestGap, bar.left + 400) << "the count, the bytes and the time left stay";
    EXPECT_LT(inkedColumns.front(), bar.left + 30) << "the label starts at the bar's left";
}

TEST_F(PaintTest, OverlayBackdropDarkensTheWholeWindow) {
    paint();
    // Six sample points near the window's corners, edges and top are read from the normal view
    // first.
    const int points[][2] = {{2, 535}, {955, 535}, {480, 2}, {700, 20}, {5, 200}, {958, 300}};
    std::vector<Rgb> before;
    for (const auto& point : points) {
        before.push_back(pixel(point[0], point[1]));
    }
    model->view = View::About;
    paint();
    for (std::size_t index = 0; index < std::size(points); ++index) {
        // The About overlay darkens with alpha 230, leaving 25/255 of each channel; grey 100, for
        // example, becomes 9.
        const Rgb expected = shaded(before[index], 230);
        const Rgb got = pixel(points[index][0], points[index][1]);
        EXPECT_TRUE(near(got, expected))
            << "(" << points[index][0] << ", " << points[index][1] << "): expected "
            << describe(expected) << ", got " << describe(got);
    }
    EXPECT_EQ(model->about.lineCount, 11) << "the About text's lines are counted";
}

// The report's overlay labels its buttons after what it asks: the question
// before deleting a new folder's files reads "Delete them" by the continue
// arrow and "Keep them" by the other button.
TEST_F(PaintTest, TheReportLabelsItsButtonsAfterItsQuestion) {
    model->view = View::ErrorChoice;
    const ImageButton& arrow = model->continueAnywayButton;
    const ImageButton& retry = model->tryAgainButton;
    // noLeft is 1.8 icon sizes, truncated to an int (54 at iconSize 30). The other button's label
    // is searched from there rightward.
    const int noLeft = static_cast<int>(model->layout.iconSize * 1.8);
    // Returns the ink width, from the first to the last column with red above 90, counting only
    // the rows of the given button. Columns without ink between the two ends still count toward
    // the width.
    const auto inkWidth = [&](int left, int right, const ImageButton& beside) {
        int first = -1;
        int last = -1;
        for (int x = left; x < right; ++x) {
            for (int y = beside.y; y < beside.y + beside.height; ++y) {
                if (pixel(x, y).red > 90) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    const struct {
        ReportQuestion question;
        const char* yes;
        const char* no;
    } cases[] = {
        {ReportQuestion::ContinueWithout, "Continue anyways", "Try again"},
        {ReportQuestion::DeleteUnlisted, "Delete them", "Keep them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yes);
        const ReportLabels labels = reportLabels(c.question);
        EXPECT_EQ(labels.yes, c.yes);
        EXPECT_EQ(labels.no, c.no);
        // The painted labels follow the engine's question, so each case sets it before painting.
        engine.reportQuestion = c.question;
        paint();
        const float yes = canvas().measureText(canvas().normalFont, c.yes);
        const float no = canvas().measureText(canvas().normalFont, c.no);
        // The yes label must end at the arrow, so the search starts its measured width plus 20
        // pixels left of arrow.x. Both ink widths must match the measured text widths within 6
        // pixels.
        EXPECT_NEAR(inkWidth(arrow.x - static_cast<int>(yes) - 20, arrow.x, arrow), yes, 6.0)
            << "the label ending at the continue arrow";
        EXPECT_NEAR(inkWidth(noLeft, noLeft + static_cast<int>(no) + 20, retry), no, 6.0)
            << "the label beside the other button";
    }
}

TEST_F(PaintTest, TheNicknameFieldShowsACursorAfterTheText) {
    model->view = View::NicknameEntry;
    const BoxF field = nicknameField(model->layout);
    const int middle = static_cast<int>(field.y + field.height / 2);
    // Finds the first column that is bright at the middle row and also 8 rows above and below it,
    // a span the caret's full font height covers.
    const auto cursorColumn = [&] {
        for (int x = static_cast<int>(field.x) + 2; x < field.x + field.width - 2; ++x) {
            if (pixel(x, middle).red > 200 && pixel(x, middle - 8).red > 200 &&
                pixel(x, middle + 8).red > 200) {
                return x;
            }
        }
        return -1;
    };
    nickname.set("");
    paint();
    const int alone = cursorColumn();
    EXPECT_NEAR(alone, field.x + field.width / 2, 4) << "an empty field: the cursor in the middle";

    nickname.set("Ann");
    paint();
    // The expected caret comes from the same nicknameCaret call, using the bold font's measured
    // width and size, so the check follows any change to that font.
    const BoxF caret = nicknameCaret(field, canvas().measureText(canvas().boldFont, "Ann"),
                                     canvas().boldFont.pixels);
    EXPECT_GT(caret.x, alone + 10) << "the cursor moves past the text";
    for (int x = static_cast<int>(caret.x); x < caret.x + caret.width; ++x) {
        EXPECT_GT(pixel(x, middle).red, 200) << "the cursor is drawn at x " << x;
    }
    // Two pixels past the caret's right side the middle row must be dark, so the caret is no wider
    // than computed.
    EXPECT_LT(pixel(static_cast<int>(caret.x + caret.width) + 2, middle).red, 100)
        << "nothing bright right of the cursor";
}

}  // namespace
