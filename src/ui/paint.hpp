#pragma once
// Painting of the launcher window: the whole frame is composed in a fixed
// order (background, title strip, widgets, menu, progress bars, status box
// or message line, title, overlay) and presented at once. Painting reads the
// window's state and changes only aboutLineCount (counted while the About
// overlay is drawn). The bar arithmetic is exposed for tests.

#include <cstdint>
#include <string>
#include <string_view>

class Canvas;
class LauncherWindow;
struct Brush;
struct Font;
struct Pen;
struct ProgressBar;

// Composes and presents the whole frame.
void paintWindow(LauncherWindow& window);

// Where a bar's marker stands and what its percentage reads.
struct BarDrawing {
    std::int32_t span = 0;
    std::int32_t fill = 0;
    std::int32_t markerX = 0;
    std::string percentage;
};
BarDrawing barDrawing(const ProgressBar& bar);

// The marker, the outline and the shade of a visible bar.
void drawBar(const ProgressBar& bar, Canvas& canvas, const Pen& pen, const Brush& brush);
// The label (left) and the percentage (right) of a visible bar.
void drawBarText(const ProgressBar& bar, Canvas& canvas, const Font& font, const Brush& brush);

// The About lines shown at a scroll position (at most 29, each followed by
// a line feed), and the number of lines of the whole text.
struct AboutPage {
    std::string visibleText;
    std::int32_t lineCount = 0;
};
AboutPage aboutPage(std::string_view aboutText, std::int32_t aboutScroll);

// The text of the first menu entry: "Checking..." while a full check runs.
std::string checkFilesLabel(bool itemDisabled, bool fullCheck);

inline constexpr std::string_view wrongFolderMessage =
    "Você não pode executar o Launcher fora da pasta do jogo\n"
    "Coloque o Launcher dentro de uma pasta chamada DZKestrelmor e tente novamente!";
inline constexpr std::string_view nicknamePrompt = "Write your NickName and press ENTER!";
