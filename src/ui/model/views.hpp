#pragma once
// The views of the launcher window and which widgets each one shows. This is
// the only list of them: input feeds the shown widgets in this order, the
// controller's hover reset and the hand cursor ask it, and painting draws
// from it. It holds no state; the window model does.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

// Exactly one view is current. The overlays are opened only from the main
// view and lead back to it; the wrong-folder screen is never left.
enum class View {
    WrongFolder,  // started outside a game folder: a notice and the close button
    Main,         // the launcher itself, with or without the drop-down menu
    About,
    ErrorChoice,  // the update report: "Continue anyways" or "Try again" (or the question:
                  // "Delete them" or "Keep them")
    NicknameEntry,
};

enum class WidgetId {
    CloseButton,
    MenuButton,
    MinimiseButton,
    ModdedServerButton,
    SurvivalServerButton,
    RpServerButton,
    SiteLink,
    DiscordLink,
    CheckFilesItem,
    ChangeNicknameItem,
    AboutItem,
    SpeedLimitItem,
    OpenLogItem,
    ContinueButton,
    ContinueAnywayButton,
    TryAgainButton,
};
inline constexpr std::size_t widgetCount = 16;

// The drop-down menu's entries, top to bottom. The main view shows them
// while the menu is open.
inline constexpr std::array<WidgetId, 5> menuItems{
    WidgetId::CheckFilesItem, WidgetId::ChangeNicknameItem, WidgetId::SpeedLimitItem,
    WidgetId::OpenLogItem, WidgetId::AboutItem};

// The widgets a view shows, in the order input feeds them; for the main view
// without the menu's entries.
std::span<const WidgetId> viewWidgets(View view);

// The widgets shown now: the view's, and the menu's entries after them while
// the main view's menu is open.
std::vector<WidgetId> shownWidgets(View view, bool menuOpen);

// Whether a press that no widget takes moves the window. Only the main view
// and the wrong-folder screen move it; an overlay never does.
bool pressMovesWindow(View view);

// The links keep their hover when the pointer leaves the window, until the
// next move inside it; every other widget loses it.
bool keepsHoverOutsideWindow(WidgetId widget);
