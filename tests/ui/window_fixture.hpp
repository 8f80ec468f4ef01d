#pragma once
// A launcher window composed into a memory surface (no display needed),
// with its own data folder, and pixel access to the frame.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/test_files.hpp"
#include "ui/launcher_window.hpp"

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

inline std::string describe(const Rgb& colour) {
    return "(" + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " +
           std::to_string(colour.blue) + ")";
}

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 2) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

inline Rgb pixelAt(SDL_Surface* surface, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    const std::uint32_t value = reinterpret_cast<const std::uint32_t*>(row)[x];
    return Rgb{static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
               static_cast<int>(value & 0xFF)};
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowOptions options;
        options.display = DisplayMode{1920, 1080, 60};
        options.target = RenderTarget::Surface;
        options.dataFolder = folder.path() / "DayZ";
        window = std::make_unique<LauncherWindow>(std::move(options));
    }

    Rgb pixel(int x, int y) const { return pixelAt(window->frameSurface, x, y); }

    TemporaryFolder folder;
    std::unique_ptr<LauncherWindow> window;
};
