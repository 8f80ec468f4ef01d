#include "ui/paint.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "settings/launcher_settings.hpp"
#include "play/nickname.hpp"
#include "ui/canvas.hpp"
#include "ui/launcher_window.hpp"
#include "ui/progress_bar.hpp"

namespace {

float asFloat(std::int32_t value) {
    return static_cast<float>(value);
}

void drawMenu(LauncherWindow& window, Canvas& canvas) {
    const std::int32_t g = window.iconSize;
    const ImageButton& first = window.checkFilesItem;
    canvas.drawLine(canvas.separatorPen, first.x + g, first.y, first.x + g,
                    static_cast<std::int32_t>(window.menuOutline[4].y));
    canvas.fillPolygon(canvas.shadeBrush, window.menuOutline);
    const std::string labels[] = {
        checkFilesLabel(window.checkFilesItem.disabled, window.updateState->fullCheck.load()),
        "Change NickName", "About"};
    const ImageButton* items[] = {&window.checkFilesItem, &window.changeNickNameItem,
                                  &window.aboutItem};
    for (std::size_t index = 0; index < 3; ++index) {
        const ImageButton& item = *items[index];
        item.draw(canvas);
        const float x = static_cast<float>(item.x + g + g * 0.08);
        canvas.drawText(labels[index], canvas.normalFont, canvas.dimTextBrush,
                        TextBox{x, asFloat(item.y), window.menuOutline[2].x - x, asFloat(g)},
                        canvas.leftMiddleFormat);
    }
}

void drawStatusOrMessage(LauncherWindow& window, Canvas& canvas) {
    if (!window.statusText.empty()) {
        const float x = asFloat(window.upperBar.left);
        const float y = asFloat(window.progressPanelRect.top);
        const float boxWidth = asFloat(window.upperBar.right - window.upperBar.left);
        const float boxHeight =
            asFloat(window.progressPanelRect.bottom - window.progressPanelRect.top);
        canvas.drawRectangle(canvas.framePen, x, y, boxWidth - 1, boxHeight - 1);
        canvas.fillRectangle(canvas.shadeBrush, x, y, boxWidth, boxHeight);
        canvas.drawText(window.statusText, canvas.normalFont, canvas.textBrush,
                        TextBox{x, y, boxWidth, boxHeight}, canvas.centredFormat);
    } else if (window.messageLineShown) {
        const std::int32_t m = window.margin;
        const std::int32_t d = window.moddedServerButton.x - m;
        const std::int32_t inset = static_cast<std::int32_t>((d - m) * 0.02);
        const float top = asFloat(window.panelTop);
        const float barHeight = asFloat(window.barHeight);
        canvas.drawRectangle(canvas.framePen, asFloat(m), top, asFloat(d - m), barHeight);
        canvas.fillRectangle(canvas.shadeBrush, asFloat(m), top, asFloat(d - m), barHeight);
        canvas.drawText(window.messageLine, canvas.normalFont, canvas.textBrush,
                        TextBox{asFloat(m + inset), top, asFloat(d - 2 * inset - m), barHeight},
                        canvas.leftMiddleFormat);
    }
}

// The dim label that ends at the continue arrow's left edge.
void drawContinueLabel(Canvas& canvas, std::string_view text, const ImageButton& arrow) {
    canvas.drawText(text, canvas.normalFont, canvas.dimTextBrush,
                    TextBox{0.0f, asFloat(arrow.y), asFloat(arrow.x), asFloat(arrow.height)},
                    canvas.rightMiddleFormat);
}

void drawOverlay(LauncherWindow& window, Canvas& canvas) {
    const BoxF box = overlayBox(window.layout);
    const TextBox textBox{box.x, box.y, box.width, box.height};
    const Rectangle& whole = window.windowRect;
    canvas.fillRectangle(canvas.backdropBrush, asFloat(whole.left), asFloat(whole.top),
                         asFloat(whole.right - whole.left), asFloat(whole.bottom - whole.top));
    if (window.outsideGameFolder) {
        canvas.drawRectangle(canvas.framePen, box.x, box.y, box.width, box.height);
        window.closeButton.draw(canvas);
        canvas.drawText(wrongFolderMessage, canvas.boldFont, canvas.textBrush, textBox,
                        canvas.centredFormat);
    } else if (window.errorChoiceShown) {
        canvas.drawText(window.updateState->reportText.get(), canvas.normalFont, canvas.textBrush,
                        textBox, canvas.centredFormat);
        drawContinueLabel(canvas, "Continue anyways", window.continueAnywayButton);
        window.continueAnywayButton.draw(canvas);
        const ImageButton& retry = window.tryAgainButton;
        canvas.drawText("Try again", canvas.normalFont, canvas.dimTextBrush,
                        TextBox{static_cast<float>(window.iconSize * 1.8), asFloat(retry.y),
                                static_cast<float>(window.width * 0.5), asFloat(retry.height)},
                        canvas.leftMiddleFormat);
        retry.draw(canvas);
    } else if (window.aboutShown) {
        canvas.drawRectangle(canvas.framePen, box.x, box.y, box.width, box.height);
        const AboutPage page = aboutPage(LauncherSettings::aboutText, window.aboutScroll);
        window.aboutLineCount = page.lineCount;
        const AboutScrollBar bar =
            aboutScrollBar(window.layout, window.aboutScroll, window.aboutLineCount);
        canvas.fillRectangle(canvas.dimTextBrush, asFloat(bar.trackX), asFloat(bar.trackTop), 1.0f,
                             asFloat(bar.trackHeight));
        canvas.fillRectangle(canvas.thumbBrush, asFloat(bar.thumbX), asFloat(bar.thumbTop),
                             asFloat(bar.thumbWidth), asFloat(bar.thumbHeight));
        canvas.drawText(page.visibleText, canvas.smallFont, canvas.textBrush, textBox);
        drawContinueLabel(canvas, "Continue", window.continueButton);
        window.continueButton.draw(canvas);
    } else if (window.nickNameEntryShown) {
        canvas.drawRectangle(canvas.framePen, box.x, box.y, box.width, box.height);
        canvas.drawText(nicknamePrompt, canvas.boldFont, canvas.textBrush, textBox,
                        canvas.centredFormat);
        const BoxF field = nicknameField(window.layout);
        canvas.drawRectangle(canvas.framePen, field.x, field.y, field.width, field.height);
        canvas.drawText(playerNickName().get(), canvas.boldFont, canvas.textBrush,
                        TextBox{field.x, field.y, field.width, field.height}, canvas.centredFormat);
        drawContinueLabel(canvas, "Continue", window.continueButton);
        window.continueButton.draw(canvas);
    }
}

}  // namespace

std::string checkFilesLabel(bool itemDisabled, bool fullCheck) {
    return itemDisabled && fullCheck ? "Checking..." : "Check Files";
}

BarDrawing barDrawing(const ProgressBar& bar) {
    const std::int32_t w = bar.right - bar.left;
    const std::int32_t h = bar.bottom - bar.top;
    BarDrawing drawing;
    drawing.span = static_cast<std::int32_t>(w - h * 0.1);
    float fraction = 0.995f;
    if (bar.total != 0) {
        fraction =
            std::min(0.995f, static_cast<float>(bar.current) / static_cast<float>(bar.total));
    }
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
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    drawing.percentage = text;
    return drawing;
}

void drawBar(const ProgressBar& bar, Canvas& canvas, const Pen& pen, const Brush& brush) {
    if (!bar.visible) {
        return;
    }
    const BarDrawing drawing = barDrawing(bar);
    const float w = asFloat(bar.right - bar.left);
    const float h = asFloat(bar.bottom - bar.top);
    canvas.drawImage(bar.marker, drawing.markerX, bar.top);
    canvas.drawRectangle(pen, asFloat(bar.left), asFloat(bar.top), w - 1, h - 1);
    canvas.fillRectangle(brush, asFloat(bar.left), asFloat(bar.top), w, h);
}

void drawBarText(const ProgressBar& bar, Canvas& canvas, const Font& font, const Brush& brush) {
    if (!bar.visible) {
        return;
    }
    const std::int32_t w = bar.right - bar.left;
    const std::int32_t h = bar.bottom - bar.top;
    const std::int32_t inset = static_cast<std::int32_t>(w * 0.02);
    const TextBox box{asFloat(bar.left + inset), asFloat(bar.top), asFloat(w - 2 * inset),
                      asFloat(h)};
    const TextFormat label{TextAlignment::Near, TextAlignment::Centre, false};
    const TextFormat percentage{TextAlignment::Far, TextAlignment::Centre, false};
    canvas.drawText(bar.label, font, brush, box, label);
    canvas.drawText(barDrawing(bar).percentage, font, brush, box, percentage);
}

AboutPage aboutPage(std::string_view aboutText, std::int32_t aboutScroll) {
    AboutPage page;
    std::size_t position = 0;
    std::int32_t number = 0;
    while (position < aboutText.size()) {
        std::size_t feed = aboutText.find('\n', position);
        if (feed == std::string_view::npos) {
            feed = aboutText.size();
        }
        ++number;
        if (number > aboutScroll && number - aboutScroll < 30) {
            page.visibleText.append(aboutText.substr(position, feed - position));
            page.visibleText.push_back('\n');
        }
        position = feed + 1;
    }
    page.lineCount = number;
    return page;
}

void paintWindow(LauncherWindow& window) {
    Canvas& canvas = *window.canvas;
    SDL_SetRenderDrawColor(canvas.renderer(), 0, 0, 0, 255);
    SDL_RenderClear(canvas.renderer());
    canvas.drawImage(canvas.cachedBackground, 0, 0);
    canvas.fillRectangle(canvas.shadeBrush, 0.0f, 0.0f, asFloat(window.width),
                         asFloat(window.titleBarHeight + 1));
    for (const ImageButton* widget : std::initializer_list<const ImageButton*>{
             &window.closeButton, &window.menuButton, &window.minimiseButton,
             &window.moddedServerButton, &window.survivalServerButton, &window.rpServerButton,
             static_cast<const ImageButton*>(&window.siteLink),
             static_cast<const ImageButton*>(&window.discordLink)}) {
        widget->draw(canvas);
    }
    if (window.menuOpen) {
        drawMenu(window, canvas);
    }
    // The status box's shade is translucent: bars drawn under it would show
    // through, and the box stands for both bars.
    if (window.statusText.empty()) {
        for (const ProgressBar* bar : {&window.upperBar, &window.lowerBar}) {
            drawBar(*bar, canvas, canvas.framePen, canvas.shadeBrush);
            drawBarText(*bar, canvas, canvas.normalFont, canvas.textBrush);
        }
    }
    drawStatusOrMessage(window, canvas);
    canvas.drawText(window.title, canvas.normalFont, canvas.textBrush, TextBox{3.0f, -1.0f, 0, 0});
    if (window.overlayShown) {
        drawOverlay(window, canvas);
    }
    SDL_RenderPresent(canvas.renderer());
}
