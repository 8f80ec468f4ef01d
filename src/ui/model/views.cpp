/*
 * Keeps one table row per view, pairing it with the widgets it shows and whether a stray press
 * drags the window; the public functions look a view up in its row, and shownWidgets copies that
 * row's widgets and appends the menu entries.
 */
#include "ui/model/views.hpp"

namespace {

using enum WidgetId;

constexpr WidgetId wrongFolderWidgets[] = {CloseButton};
constexpr WidgetId mainWidgets[] = {CloseButton,        MenuButton,           MinimiseButton,
                                    ModdedServerButton, SurvivalServerButton, RpServerButton,
                                    SiteLink,           DiscordLink};
constexpr WidgetId aboutWidgets[] = {ContinueButton};
constexpr WidgetId errorChoiceWidgets[] = {ContinueAnywayButton, TryAgainButton};
constexpr WidgetId nicknameEntryWidgets[] = {ContinueButton};

struct ViewWidgets {
    View view;
    std::span<const WidgetId> widgets;
    bool pressMovesWindow;
};

constexpr ViewWidgets table[] = {
    {View::WrongFolder, wrongFolderWidgets, true},
    {View::Main, mainWidgets, true},
    {View::About, aboutWidgets, false},
    {View::ErrorChoice, errorChoiceWidgets, false},
    {View::NicknameEntry, nicknameEntryWidgets, false},
};

const ViewWidgets& rowOf(View view) {
    for (const ViewWidgets& row : table) {
        if (row.view == view) {
            return row;
        }
    }
    // A view with no row falls back to table[1], which is the main view's row.
    return table[1];
}

}  // namespace

std::span<const WidgetId> viewWidgets(View view) {
    return rowOf(view).widgets;
}

std::vector<WidgetId> shownWidgets(View view, bool menuOpen) {
    const std::span<const WidgetId> widgets = viewWidgets(view);
    // The row is copied because the menu entries may be appended and the table's arrays are
    // constant.
    std::vector<WidgetId> shown(widgets.begin(), widgets.end());
    if (view == View::Main && menuOpen) {
        shown.insert(shown.end(), menuItems.begin(), menuItems.end());
    }
    return shown;
}

bool pressMovesWindow(View view) {
    return rowOf(view).pressMovesWindow;
}

bool keepsHoverOutsideWindow(WidgetId widget) {
    return widget == SiteLink || widget == DiscordLink;
}
