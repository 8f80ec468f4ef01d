#pragma once
// Everything the launcher window shows and remembers, without SDL: the
// current view, the widgets' states and boxes, the bottom panel's texts and
// bars, the About scroll and what must be repainted. The boxes come from the
// one computed layout, which the model keeps whole.
//
// Input handlers (ui/model/input.hpp) and the controller change the model;
// painting (ui/paint.hpp) only reads it; the screen shows it. Fields are
// public for those. The model is made once and never moved: its widgets
// mark its own dirty region.

#include <cstdint>
#include <string>

#include "ui/model/dirty_region.hpp"
#include "ui/model/geometry.hpp"
#include "ui/model/image_button.hpp"
#include "ui/model/layout.hpp"
#include "ui/model/progress_bar.hpp"
#include "ui/model/views.hpp"
#include "util/shared_text.hpp"

// The texts the window shows that no one changes.
struct WindowTexts {
    std::string title;
    std::string aboutText;
};

// The About overlay's scroll state. The line count is the About text's,
// counted once when the model is made; input reads it for the scroll range.
struct AboutScroll {
    std::int32_t position = 0;  // lines scrolled out of view
    std::int32_t lineCount = 0;
    bool thumbDragging = false;
    std::int32_t thumbGrabOffset = 0;  // from the thumb's top to where it was grabbed
};

class WindowModel {
public:
    // `nickname` is the text the nickname entry edits; it belongs to the
    // caller and must outlive the model.
    WindowModel(const WindowLayout& layout, WindowTexts texts, SharedText& nickname);
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    ImageButton& widget(WidgetId id);
    const ImageButton& widget(WidgetId id) const;

    // Marks a rectangle for repainting; the whole frame is repainted once.
    void invalidate(const Rectangle& rectangle) { repaint.invalidate(rectangle); }

    const WindowLayout layout;
    const WindowTexts texts;
    SharedText& nickname;

    View view = View::Main;
    bool menuOpen = false;
    // The event loop runs while this is set; closing the window clears it.
    bool running = true;
    // Set by the event loop after each controller tick.
    bool firstTickDone = false;

    ImageButton closeButton;
    ImageButton menuButton;
    ImageButton minimiseButton;
    ImageButton moddedServerButton;
    ImageButton survivalServerButton;
    ImageButton rpServerButton;
    ImageButton checkFilesItem;
    ImageButton aboutItem;
    ImageButton changeNicknameItem;
    ImageButton speedLimitItem;
    ImageButton openLogItem;
    ImageButton continueButton;
    ImageButton continueAnywayButton;
    ImageButton tryAgainButton;
    LinkButton siteLink;
    LinkButton discordLink;

    // The bottom panel: the status box while statusText is not empty, else
    // the bars and, during a launcher update, the message line.
    std::string statusText = "Initializing...";
    ProgressBar upperBar;
    ProgressBar lowerBar;
    bool messageLineShown = false;
    std::string messageLine;
    // Beneath the status box's message: why the run ended short, when known.
    std::string causeLine;

    // The speed limit entry's text ("Speed: 2 MB/s"); the controller keeps
    // it to the player's choice.
    std::string speedLimitLabel;

    AboutScroll about;
    DirtyRegion repaint;
};
