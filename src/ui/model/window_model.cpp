/*
 * Builds the model's widgets from the computed layout and maps each widget id to its button. The
 * constructor walks every id, places the button on the box boxOf picks from the layout, and points
 * it at the model's own dirty region, which is why the model must stay where it was made. widget()
 * is the one id-to-member map that input and painting go through.
 */
#include "ui/model/window_model.hpp"

#include <utility>

#include "ui/model/about_page.hpp"

namespace {

// Maps an id to its box in the layout; the cases follow the enum, and a value outside it falls
// back to the close button's box.
const ButtonBox& boxOf(const WindowLayout& layout, WidgetId id) {
    switch (id) {
        case WidgetId::CloseButton:
            return layout.closeButton;
        case WidgetId::MenuButton:
            return layout.menuButton;
        case WidgetId::MinimiseButton:
            return layout.minimiseButton;
        case WidgetId::ModdedServerButton:
            return layout.moddedServerButton;
        case WidgetId::SurvivalServerButton:
            return layout.survivalServerButton;
        case WidgetId::RpServerButton:
            return layout.rpServerButton;
        case WidgetId::SiteLink:
            return layout.siteLink;
        case WidgetId::DiscordLink:
            return layout.discordLink;
        case WidgetId::CheckFilesItem:
            return layout.checkFilesItem;
        case WidgetId::ChangeNicknameItem:
            return layout.changeNicknameItem;
        case WidgetId::AboutItem:
            return layout.aboutItem;
        case WidgetId::SpeedLimitItem:
            return layout.speedLimitItem;
        case WidgetId::OpenLogItem:
            return layout.openLogItem;
        case WidgetId::ContinueButton:
            return layout.continueButton;
        case WidgetId::ContinueAnywayButton:
            return layout.continueAnywayButton;
        case WidgetId::TryAgainButton:
            return layout.tryAgainButton;
    }
    return layout.closeButton;
}

}  // namespace

WindowModel::WindowModel(const WindowLayout& layout, WindowTexts texts, SharedText& nickname)
    : layout(layout), texts(std::move(texts)), nickname(nickname) {
    // Casting each index from 0 to widgetCount minus one reaches every WidgetId only while the
    // enum's values run 0 to 15 in order and widgetCount matches their number.
    for (std::size_t index = 0; index < widgetCount; ++index) {
        const auto id = static_cast<WidgetId>(index);
        ImageButton& button = widget(id);
        button.place(boxOf(layout, id));
        button.repaint = &repaint;
    }
    // Only the two continue arrows get the slack the layout computed for them.
    continueButton.slack = layout.continueSlack;
    continueAnywayButton.slack = layout.continueAnywaySlack;
    // Nothing can be played, checked or opened before the first run ends.
    for (ImageButton* button :
         {&moddedServerButton, &survivalServerButton, &rpServerButton, &checkFilesItem,
          static_cast<ImageButton*>(&siteLink), static_cast<ImageButton*>(&discordLink)}) {
        button->disabled = true;
    }
    upperBar.place(layout.upperBar);
    lowerBar.place(layout.lowerBar);
    // This must be the member: the parameter `texts` was moved from in the initializer list, so
    // this->texts holds the About text. Its line count is taken at scroll position zero.
    about.lineCount = aboutPage(this->texts.aboutText, 0).lineCount;
}

ImageButton& WindowModel::widget(WidgetId id) {
    // The non-const overload reuses the const one; casting the const away returns a member of this
    // non-const object.
    return const_cast<ImageButton&>(std::as_const(*this).widget(id));
}

const ImageButton& WindowModel::widget(WidgetId id) const {
    switch (id) {
        case WidgetId::CloseButton:
            return closeButton;
        case WidgetId::MenuButton:
            return menuButton;
        case WidgetId::MinimiseButton:
            return minimiseButton;
        case WidgetId::ModdedServerButton:
            return moddedServerButton;
        case WidgetId::SurvivalServerButton:
            return survivalServerButton;
        case WidgetId::RpServerButton:
            return rpServerButton;
        case WidgetId::SiteLink:
            return siteLink;
        case WidgetId::DiscordLink:
            return discordLink;
        case WidgetId::CheckFilesItem:
            return checkFilesItem;
        case WidgetId::ChangeNicknameItem:
            return changeNicknameItem;
        case WidgetId::AboutItem:
            return aboutItem;
        case WidgetId::SpeedLimitItem:
            return speedLimitItem;
        case WidgetId::OpenLogItem:
            return openLogItem;
        case WidgetId::ContinueButton:
            return continueButton;
        case WidgetId::ContinueAnywayButton:
            return continueAnywayButton;
        case WidgetId::TryAgainButton:
            return tryAgainButton;
    }
    return closeButton;
}
