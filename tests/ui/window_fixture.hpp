/*
 * Each test gets a fresh Screen drawing into memory and a WindowModel built from that screen's
 * layout and title, the about text and the fixture's nickname. paint draws the model with the
 * fixture's PatcherSnapshot, and pixel reads the result back for comparison with near.
 */
#pragma once
// The screen of a 1920 x 1080 display composed into a memory surface (no
// display needed), the model it shows, and pixel access to the frame.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "patcher/patcher_snapshot.hpp"
#include "settings/launcher_settings.hpp"
#include "ui/model/window_model.hpp"
#include "ui/screen.hpp"
#include "util/shared_text.hpp"

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

inline std::string describe(const Rgb& colour) {
    return '(' + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " +
           std::to_string(colour.blue) + ")";
}

// Each channel may differ by up to tolerance, 2 by default: (10, 20, 30) is near (12, 18, 30) but
// not near (13, 20, 30).
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 2) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

inline Rgb pixelAt(SDL_Surface* surface, int x, int y) {
    // Rows are stepped by pitch because a surface row can be padded. Each pixel is read as one
    // 32-bit value, with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    const std::uint32_t value = reinterpret_cast<const std::uint32_t*>(row)[x];
    return Rgb{static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
               static_cast<int>(value & 0xFF)};
}

class WindowTest : public ::testing::Test {
protected:
    // The screen is made first because the model is built from its layout and title.
    void SetUp() override {
        screen = std::make_unique<Screen>(
            ScreenOptions{DisplayMode{1920, 1080, 60}, RenderTarget::Surface});
        model = std::make_unique<WindowModel>(
            screen->layout(),
            WindowTexts{screen->title(), std::string(LauncherSettings::aboutText)}, nickname);
    }

    void paint() { screen->paint(*model, engine); }
    Rgb pixel(int x, int y) const { return pixelAt(screen->frameSurface(), x, y); }

    // Members are destroyed in reverse order, so nickname and engine outlive model and screen.
    SharedText nickname;
    PatcherSnapshot engine;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<WindowModel> model;
};
