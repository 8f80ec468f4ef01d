#pragma once
// Painting of the launcher window: the whole frame is composed in a fixed
// order (background, title strip, widgets, menu, progress bars, status box
// or message line, title, overlay) from the window model, the engine's
// snapshot (the report text and whether a full check runs) and the screen's
// pictures. Painting changes nothing but the canvas; the screen presents the
// frame. The bar arithmetic is exposed for tests.

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/patcher.hpp"

class Canvas;
class WindowModel;
struct Brush;
struct CachedImage;
struct Font;
struct Pen;
struct PatcherSnapshot;
struct ProgressBar;
struct WidgetPictures;

// Composes the whole frame.
void paintWindow(Canvas& canvas, const WidgetPictures& pictures, const WindowModel& model,
                 const PatcherSnapshot& engine);

// Where a bar's marker stands and what its percentage reads.
struct BarDrawing {
    std::int32_t span = 0;
    std::int32_t fill = 0;
    std::int32_t markerX = 0;
    std::string percentage;
};
BarDrawing barDrawing(const ProgressBar& bar);

// The marker, the outline and the shade of a visible bar.
void drawBar(const ProgressBar& bar, const CachedImage& marker, Canvas& canvas, const Pen& pen,
             const Brush& brush);
// The label (left) and the percentage (right) of a visible bar.
void drawBarText(const ProgressBar& bar, Canvas& canvas, const Font& font, const Brush& brush);

// The labels beside the two buttons of a raised report: the yes of its
// question by the continue arrow, the no by the other button.
struct ReportLabels {
    std::string_view yes;
    std::string_view no;
};
ReportLabels reportLabels(ReportQuestion question);

// The text of the first menu entry: "Checking..." while a full check runs.
std::string checkFilesLabel(bool itemDisabled, bool fullCheck);

inline constexpr std::string_view wrongFolderMessage =
    "Você não pode executar o Launcher fora da pasta do jogo\n"
    "Coloque o Launcher dentro de uma pasta chamada DZKestrelmor e tente novamente!";
inline constexpr std::string_view nicknamePrompt = "Write your NickName and press ENTER!";
