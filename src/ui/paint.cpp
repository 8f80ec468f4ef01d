/*
 * Draws each part of the frame with its own helper, in the order paintWindow calls them, reading
 * the model's boxes and texts and the engine snapshot's report and check state. drawBar and
 * drawBarText both go through barDrawing, which turns a bar's counters into the marker position
 * and the percentage text. Labels that would run into the percentage are shortened by fittedLabel
 * before drawing, and overlays are drawn last, over a backdrop that covers the whole window.
 */
#include "ui/paint.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "patcher/patcher_snapshot.hpp"
#include "ui/canvas.hpp"
#include "ui/model/about_page.hpp"
#include "ui/model/progress_bar.hpp"
#include "ui/model/window_model.hpp"
#include "ui/widget_pictures.hpp"

namespace {

float asFloat(std::int32_t value) {
    return static_cast<float>(value);
}

// The picture is chosen from the button's current state and drawn at the button's own position.
void drawWidget(Canvas& canvas, const WidgetPictures& pictures, const WindowModel& model,
                WidgetId id) {
    const ImageButton& button = model.widget(id);
    canvas.drawImage(pictures.of(id).forState(button), button.x, button.y);
}

// Only menu entries are passed in, so the default case covers the About entry.
std::string menuLabel(WidgetId item, const WindowModel& model, const PatcherSnapshot& engine) {
    switch (item) {
        case WidgetId::CheckFilesItem:
            return checkFilesLabel(model.checkFilesItem.disabled, engine.fullCheck);
        case WidgetId::ChangeNicknameItem:
            return "Change NickName";
        case WidgetId::SpeedLimitItem:
            return model.speedLimitLabel;
        case WidgetId::OpenLogItem:
            return "Open Log";
        default:
            return "About";
    }
}

void drawMenu(Canvas& canvas, const WidgetPictures& pictures, const WindowModel& model,
              const PatcherSnapshot& engine) {
    // g is the icon size: each entry is g high, and the separator and the text both start g to the
    // right of the entry's left edge.
    const std::int32_t g = model.layout.iconSize;
    const auto& outline = model.layout.menuOutline;
    const ImageButton& first = model.widget(menuItems.front());
    // The separator runs down from the first entry's top to the outline's fifth point, and then
    // the shade polygon is filled over the menu area.
    canvas.drawLine(canvas.separatorPen, first.x + g, first.y, first.x + g,
                    static_cast<std::int32_t>(outline[4].y));
    canvas.fillPolygon(canvas.shadeBrush, outline);
    for (WidgetId id : menuItems) {
        const ImageButton& item = model.widget(id);
        drawWidget(canvas, pictures, model, id);
        // Labels begin 8% of g past the separator. With g = 50 and item.x = 100 they start at x =
        // 154, and their box reaches to the outline's third point.
        const float x = static_cast<float>(item.x + g + g * 0.08);
        canvas.drawText(menuLabel(id, model, engine), canvas.normalFont, canvas.dimTextBrush,
                        TextBox{x, asFloat(item.y), outline[2].x - x, asFloat(g)},
                        canvas.leftMiddleFormat);
    }
}

void drawStatusOrMessage(Canvas& canvas, const WindowModel& model) {
    const WindowLayout& layout = model.layout;
    // A non-empty statusText takes the whole panel: the box spans the upper bar horizontally and
    // the panel rectangle vertically.
    if (!model.statusText.empty()) {
        const float x = asFloat(model.upperBar.left);
        const float y = asFloat(layout.progressPanelRect.top);
        const float boxWidth = asFloat(model.upperBar.right - model.upperBar.left);
        const float boxHeight =
            asFloat(layout.progressPanelRect.bottom - layout.progressPanelRect.top);
        // The outline is one pixel narrower and shorter than the shade so that its right and
        // bottom edges land inside the box.
        canvas.drawRectangle(canvas.framePen, x, y, boxWidth - 1, boxHeight - 1);
        canvas.fillRectangle(canvas.shadeBrush, x, y, boxWidth, boxHeight);
        // The cause takes the box's lower part (two lines), in small dim print.
        const float messageHeight = model.causeLine.empty() ? boxHeight : boxHeight * 0.56f;
        canvas.drawText(model.statusText, canvas.normalFont, canvas.textBrush,
                        TextBox{x, y, boxWidth, messageHeight}, canvas.centredFormat);
        if (!model.causeLine.empty()) {
            // The cause is inset by 2% of the box width on each side and keeps half that inset
            // clear at the bottom.
            const float inset = boxWidth * 0.02f;
            canvas.drawText(model.causeLine, canvas.smallFont, canvas.dimTextBrush,
                            TextBox{x + inset, y + messageHeight, boxWidth - 2 * inset,
                                    boxHeight - messageHeight - inset / 2},
                            canvas.centredFormat);
        }
    } else if (model.messageLineShown) {
        const std::int32_t m = layout.margin;
        // The message line runs from the margin to one margin short of the modded server button.
        // With m = 10 and the button at x = 310, d = 300, the frame is 290 wide, and the text,
        // inset 5 on each side, gets 280.
        const std::int32_t d = model.moddedServerButton.x - m;
        const std::int32_t inset = static_cast<std::int32_t>((d - m) * 0.02);
        const float top = asFloat(layout.panelTop);
        const float barHeight = asFloat(layout.barHeight);
        canvas.drawRectangle(canvas.framePen, asFloat(m), top, asFloat(d - m), barHeight);
        canvas.fillRectangle(canvas.shadeBrush, asFloat(m), top, asFloat(d - m), barHeight);
        canvas.drawText(model.messageLine, canvas.normalFont, canvas.textBrush,
                        TextBox{asFloat(m + inset), top, asFloat(d - 2 * inset - m), barHeight},
                        canvas.leftMiddleFormat);
    }
}

// The dim label that ends at the continue arrow's left edge.
void drawContinueLabel(Canvas& canvas, std::string_view text, const ImageButton& arrow) {
    // The box starts at the window's left edge and ends at the arrow's x, so right alignment puts
    // the end of the text against the arrow.
    canvas.drawText(text, canvas.normalFont, canvas.dimTextBrush,
                    TextBox{0.0f, asFloat(arrow.y), asFloat(arrow.x), asFloat(arrow.height)},
                    canvas.rightMiddleFormat);
}

void drawOverlay(Canvas& canvas, const WidgetPictures& pictures, const WindowModel& model,
                 const PatcherSnapshot& engine) {
    const WindowLayout& layout = model.layout;
    const BoxF box = overlayBox(layout);
    const TextBox textBox{box.x, box.y, box.width, box.height};
    const Rectangle& whole = layout.windowRect;
    // The backdrop covers the whole window first, so every overlay dims whatever paintWindow drew
    // before it.
    canvas.fillRectangle(canvas.backdropBrush, asFloat(whole.left), asFloat(whole.top),
                         asFloat(whole.right - whole.left), asFloat(whole.bottom - whole.top));
    switch (model.view) {
        case View::WrongFolder:
            canvas.drawRectangle(canvas.framePen, box.x, box.y, box.width, box.height);
            drawWidget(canvas, pictures, model, WidgetId::CloseButton);
            canvas.drawText(wrongFolderMessage, canvas.boldFont, canvas.textBrush, textBox,
                            canvas.centredFormat);
            break;
        case View::ErrorChoice: {
            // The button texts follow the engine's question, so one view serves both the update
            // report and the delete question.
            const ReportLabels labels = reportLabels(engine.reportQuestion);
            canvas.drawText(engine.reportText, canvas.normalFont, canvas.textBrush, textBox,
                            canvas.centredFormat);
            drawContinueLabel(canvas, labels.yes, model.continueAnywayButton);
            drawWidget(canvas, pictures, model, WidgetId::ContinueAnywayButton);
            const ImageButton& retry = model.tryAgainButton;
            // The no label starts 1.8 icon sizes from the left and may reach half the window's
            // width, at the retry button's height.
            canvas.drawText(labels.no, canvas.normalFont, canvas.dimTextBrush,
                            TextBox{static_cast<float>(layout.iconSize * 1.8), asFloat(retry.y),
                                    static_cast<float>(layout.width * 0.5), asFloat(retry.height)},
                            canvas.leftMiddleFormat);
            drawWidget(canvas, pictures, model, WidgetId::TryAgainButton);
            break;
        }
        case View::About: {
            canvas.drawRectangle(canvas.framePen, box.x, box.y, box.width, box.height);
            const AboutPage page = aboutPage(model.texts.aboutText, model.about.position);
            // The track and the thumb come from the layout, the scroll position and the line
            // count; the track is drawn one pixel wide.
            const AboutScrollBar bar =
                aboutScrollBar(layout, model.about.position, model.about.lineCount);
            canvas.fillRectangle(canvas.dimTextBrush, asFloat(bar.trackX), asFloat(bar.trackTop),
                                 1.0f, asFloat(bar.trackHeight));
            canvas.fillRectangle(canvas.thumbBrush, asFloat(bar.thumbX), asFloat(bar.thumbTop),
                                 asFloat(bar.thumbWidth), asFloat(bar.thumbHeight));
            // Only the text that aboutPage leaves visible at the current position is drawn, in the
            // small font.
            canvas.drawText(page.visibleText, canvas.smallFont, canvas.textBrush, textBox);
            drawContinueLabel(canvas, "Continue", model.continueButton);
            drawWidget(canvas, pictures, model, WidgetId::ContinueButton);
            break;
        }
        case View::NicknameEntry: {
            canvas.drawRectangle(canvas.framePen, box.x, box.y, box.width, box.height);
            canvas.drawText(nicknamePrompt, canvas.boldFont, canvas.textBrush, textBox,
                            canvas.centredFormat);
            const BoxF field = nicknameField(layout);
            canvas.drawRectangle(canvas.framePen, field.x, field.y, field.width, field.height);
            // The nickname is fetched once so that the drawn text and the caret's measured
            // position come from the same string.
            const std::string nickname = model.nickname.get();
            canvas.drawText(nickname, canvas.boldFont, canvas.textBrush,
                            TextBox{field.x, field.y, field.width, field.height},
                            canvas.centredFormat);
            // A steady cursor: a blinking one would repaint the idle window.
            const BoxF caret = nicknameCaret(field, canvas.measureText(canvas.boldFont, nickname),
                                             canvas.boldFont.pixels);
            canvas.fillRectangle(canvas.textBrush, caret.x, caret.y, caret.width, caret.height);
            drawContinueLabel(canvas, "Continue", model.continueButton);
            drawWidget(canvas, pictures, model, WidgetId::ContinueButton);
            break;
        }
        case View::Main:
            break;
    }
}

// A label too wide for its room gives way part by part: first a speed in
// brackets, then its last part after ", " or " | ", so that it never runs
// into the percentage beside it.
std::string fittedLabel(Canvas& canvas, const Font& font, std::string_view label, float room) {
    std::string text(label);
    // Each pass drops one part and measures again, and the loop ends once the text fits or nothing
    // is left to drop. For "Downloading (2 MB/s), file.pak" the bracketed speed goes first, giving
    // "Downloading, file.pak", and then everything from the last ", " onward goes, giving
    // "Downloading".
    while (canvas.measureText(font, text) > room) {
        // The close bracket is searched only from the open one onward; when " (" is absent, find
        // with npos as its start also gives npos.
        if (const std::size_t open = text.find(" ("), close = text.find(')', open);
            open != std::string::npos && close != std::string::npos) {
            text.erase(open, close + 1 - open);
            continue;
        }
        const std::size_t comma = text.rfind(", ");
        const std::size_t bar = text.rfind(" | ");
        // Of the two separators, the one found later is cut, so the label loses its last part
        // first.
        const std::size_t cut = comma == std::string::npos ? bar
                                : bar == std::string::npos ? comma
                                                           : std::max(comma, bar);
        if (cut == std::string::npos) {
            // A label with no bracket or separator left is drawn whole, even if it still
            // overflows.
            break;
        }
        text.erase(cut);
    }
    return text;
}

}  // namespace

ReportLabels reportLabels(ReportQuestion question) {
    // Only the delete-unlisted question has its own labels; any other question gets the update
    // report's labels.
    if (question == ReportQuestion::DeleteUnlisted) {
        return {"Delete them", "Keep them"};
    }
    return {"Continue anyways", "Try again"};
}

std::string checkFilesLabel(bool itemDisabled, bool fullCheck) {
    // Both conditions must hold: a disabled entry without a full check keeps its usual text.
    return itemDisabled && fullCheck ? "Checking..." : "Check Files";
}

BarDrawing barDrawing(const ProgressBar& bar) {
    const std::int32_t w = bar.right - bar.left;
    const std::int32_t h = bar.bottom - bar.top;
    BarDrawing drawing;
    // For a bar 200 wide and 20 high, the span is 198. At 50 of 100 the fraction is 0.5 and fill
    // is 99; with left = 10, markerX is 10 + 99 − 8.51, which truncates to 100.
    drawing.span = static_cast<std::int32_t>(w - h * 0.1);
    // A zero total reads as almost full: fraction 0.995 gives a fill of 197 in a 198 span, while
    // the percentage below stays at 0%.
    float fraction = 0.995f;
    if (bar.total != 0) {
        fraction =
            std::min(0.995f, static_cast<float>(bar.current) / static_cast<float>(bar.total));
    }
    // The fraction is capped at 0.995, so a counter at or past its total never fills the whole
    // span.
    drawing.fill = std::min(drawing.span,
                            static_cast<std::int32_t>(fraction * static_cast<float>(drawing.span)));
    drawing.markerX = static_cast<std::int32_t>(static_cast<float>(bar.left + drawing.fill) -
                                                static_cast<float>(h) * 0.42553192f);
    // A counter far past its total (a server sending more than it listed)
    // would not fit an int; the reading stops at what the label holds.
    constexpr float mostPercent = 999999.0f;
    std::int32_t percent = 0;
    if (bar.total != 0) {
        const float ratio =
            static_cast<float>(bar.current) / static_cast<float>(bar.total) * 100.0f;
        percent = static_cast<std::int32_t>(std::min(ratio, mostPercent));
    }
    // Sixteen bytes hold the longest reading, "999999%", with room to spare.
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    drawing.percentage = text;
    return drawing;
}

void drawBar(const ProgressBar& bar, const CachedImage& marker, Canvas& canvas, const Pen& pen,
             const Brush& brush) {
    if (!bar.visible) {
        return;
    }
    const BarDrawing drawing = barDrawing(bar);
    const float w = asFloat(bar.right - bar.left);
    const float h = asFloat(bar.bottom - bar.top);
    canvas.drawImage(marker, drawing.markerX, bar.top);
    // The marker goes first, then the outline, and then the shade fill is drawn over both.
    canvas.drawRectangle(pen, asFloat(bar.left), asFloat(bar.top), w - 1, h - 1);
    canvas.fillRectangle(brush, asFloat(bar.left), asFloat(bar.top), w, h);
}

void drawBarText(const ProgressBar& bar, Canvas& canvas, const Font& font, const Brush& brush) {
    if (!bar.visible) {
        return;
    }
    const std::int32_t w = bar.right - bar.left;
    const std::int32_t h = bar.bottom - bar.top;
    // The text is inset 2% of the bar width on each side; the label is aligned near and the
    // percentage far within the same box.
    const std::int32_t inset = static_cast<std::int32_t>(w * 0.02);
    const TextBox box{asFloat(bar.left + inset), asFloat(bar.top), asFloat(w - 2 * inset),
                      asFloat(h)};
    const TextFormat label{TextAlignment::Near, TextAlignment::Centre, false};
    const TextFormat percentage{TextAlignment::Far, TextAlignment::Centre, false};
    const std::string shownPercentage = barDrawing(bar).percentage;
    // An em between the label and the percentage.
    const float room = box.width - canvas.measureText(font, shownPercentage) - font.pixels;
    // The label is shortened to fit the room left beside the percentage, so both can share one box
    // without overlapping.
    canvas.drawText(fittedLabel(canvas, font, bar.label, room), font, brush, box, label);
    canvas.drawText(shownPercentage, font, brush, box, percentage);
}

void paintWindow(Canvas& canvas, const WidgetPictures& pictures, const WindowModel& model,
                 const PatcherSnapshot& engine) {
    const WindowLayout& layout = model.layout;
    // Each frame starts from a cleared canvas and the cached background; the shade over the title
    // strip is one pixel taller than the title bar.
    canvas.clear();
    canvas.drawImage(canvas.cachedBackground, 0, 0);
    canvas.fillRectangle(canvas.shadeBrush, 0.0f, 0.0f, asFloat(layout.width),
                         asFloat(layout.titleBarHeight + 1));
    // The main view's widgets are drawn in every view; an overlay covers them.
    for (WidgetId id : viewWidgets(View::Main)) {
        drawWidget(canvas, pictures, model, id);
    }
    // The menu is drawn after the main widgets, so its entries and shade cover them.
    if (model.menuOpen) {
        drawMenu(canvas, pictures, model, engine);
    }
    // The status box's shade is translucent: bars drawn under it would show
    // through, and the box stands for both bars.
    if (model.statusText.empty()) {
        for (const ProgressBar* bar : {&model.upperBar, &model.lowerBar}) {
            drawBar(*bar, pictures.marker, canvas, canvas.framePen, canvas.shadeBrush);
            drawBarText(*bar, canvas, canvas.normalFont, canvas.textBrush);
        }
    }
    drawStatusOrMessage(canvas, model);
    canvas.drawText(model.texts.title, canvas.normalFont, canvas.textBrush,
                    TextBox{3.0f, -1.0f, 0, 0});
    // The overlay comes last so that it covers everything drawn before it, including the menu and
    // the panel.
    if (model.view != View::Main) {
        drawOverlay(canvas, pictures, model, engine);
    }
}
