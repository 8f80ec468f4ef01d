#pragma once
// A picture made ready for drawing: a texture of the window's renderer,
// shared by every widget that shows it and freed when the last holder lets
// go. It is drawn only at integer positions and at its own size.

#include <cstdint>
#include <memory>

struct SDL_Texture;

struct CachedImage {
    std::shared_ptr<SDL_Texture> texture;
    std::int32_t width = 0;
    std::int32_t height = 0;

    explicit operator bool() const { return texture != nullptr; }
};
