/*
 * Builds a LauncherApplication twice on one data folder, drawn into a memory surface. The first
 * build runs with no files in the folder, to check that the folder is made and what state the
 * window starts in. The second runs after a nickname file and a speed-limit file are written, to
 * check that both are read during construction.
 */
#include "app/launcher/launcher_application.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "support/test_files.hpp"

namespace {

// A launcher drawn into a memory surface: no display, and with no update
// server nothing is fetched.
LauncherOptions optionsFor(const std::filesystem::path& dataFolder, DisplayMode display) {
    LauncherOptions options;
    options.dataFolder = dataFolder;
    options.screen = ScreenOptions{display, RenderTarget::Surface};
    return options;
}

TEST(WindowConstruction, DataFolderNicknameAndInitialState) {
    TemporaryFolder folder;
    // Two folder levels that do not exist yet, so construction must make the parent as well.
    const auto dataFolder = folder.path() / "Local" / "DayZ";
    {
        // A refresh rate of 0, which the frame interval treats as unknown: 1000 ms / 30, rounded
        // down, is 33. This application ends with the block, before the files for the second one
        // are written.
        LauncherApplication application(optionsFor(dataFolder, DisplayMode{1920, 1080, 0}));
        EXPECT_TRUE(std::filesystem::is_directory(dataFolder))
            << "the data folder is made even without a nickname file";
        EXPECT_EQ(application.nickname.text().get(), "");
        EXPECT_EQ(application.screen.frameInterval(), 33u)
            << "an unknown refresh rate counts as 30 Hz";
        const WindowModel& model = application.model;
        EXPECT_EQ(model.texts.title, "DayZ Kestrelmor");
        EXPECT_EQ(model.statusText, "Initializing...");
        EXPECT_TRUE(model.running);
        EXPECT_EQ(application.patcher.statusMessage.get(), "Initializing...");
        // The links are cast so the list has one element type. The message gives the widget's
        // position, to tell which one failed.
        for (const ImageButton* disabled : std::initializer_list<const ImageButton*>{
                 &model.moddedServerButton, &model.survivalServerButton, &model.rpServerButton,
                 &model.checkFilesItem, static_cast<const ImageButton*>(&model.siteLink),
                 static_cast<const ImageButton*>(&model.discordLink)}) {
            EXPECT_TRUE(disabled->disabled) << "at (" << disabled->x << ", " << disabled->y << ")";
        }
        EXPECT_FALSE(model.closeButton.disabled);
        EXPECT_FALSE(model.aboutItem.disabled);
        EXPECT_EQ(model.upperBar.label, "Loading...");
        EXPECT_EQ(model.upperBar.total, 100u);
        EXPECT_FALSE(model.upperBar.visible);
        // Pictures are scaled once, at construction.
        const struct {
            const char* name;
            const CachedImage& image;
            int width, height;
        } pictures[] = {
            {"icon", application.screen.pictures().of(WidgetId::CloseButton).normal, 30, 30},
            {"server plate", application.screen.pictures().of(WidgetId::ModdedServerButton).normal,
             224, 57},
            {"disabled plate", application.screen.pictures().of(WidgetId::RpServerButton).disabled,
             224, 57},
            {"link at a quarter of the scale",
             application.screen.pictures().of(WidgetId::SiteLink).normal, 64, 64},
            {"marker", application.screen.pictures().marker, 56, 56},
            {"background", application.screen.canvas().cachedBackground, 960, 540},
        };
        for (const auto& picture : pictures) {
            EXPECT_EQ(picture.image.width, picture.width) << picture.name;
            EXPECT_EQ(picture.image.height, picture.height) << picture.name;
        }
    }
    // Written with a CRLF ending and an LF ending, which the loaded values must not keep. 5242880
    // is 5 × 1024 × 1024.
    std::ofstream(dataFolder / "nickName", std::ios::binary) << "Ann\r\n";
    std::ofstream(dataFolder / "speedLimit", std::ios::binary) << "5242880\n";
    LauncherApplication application(optionsFor(dataFolder, DisplayMode{1920, 1080, 60}));
    EXPECT_EQ(application.nickname.text().get(), "Ann")
        << "the nickname is loaded while the launcher is made";
    EXPECT_EQ(application.controller.speedLimit.bytesPerSecond, 5u * 1024 * 1024)
        << "the speed limit too, for the first run";
}

}  // namespace
