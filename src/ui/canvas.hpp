#pragma once
// The drawing kit of the launcher window: one renderer (the window's, or a
// software renderer over a surface for tests) with the fixed colours, pens,
// brushes, text formats, fonts, cursors and the scaled background that the
// painting uses. It draws pictures unscaled at integer positions, fills and
// outlines rectangles, draws one-pixel lines, fills polygons and draws
// anti-aliased text into a rectangle with horizontal and vertical alignment.
//
// Geometry, which the layout arithmetic relies on: an outline of width w
// covers x..x+w (w + 1 pixels), a fill of width w covers x..x+w-1, and text
// is inset by a sixth of the font size on the left and on the right. The
// kit does not know widgets, views or the layout; nothing is loaded or
// scaled after construction except the textures of drawn texts, which are
// kept in a small cache.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ui/cached_image.hpp"
#include "ui/model/geometry.hpp"
#include "ui/picture.hpp"

struct SDL_Renderer;
struct SDL_Cursor;
struct _TTF_Font;

struct Colour {
    std::uint8_t alpha = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr Colour fromArgb(std::uint32_t argb) {
        return Colour{static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
                      static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb)};
    }
    bool operator==(const Colour&) const = default;
};

struct Pen {
    Colour colour;
    float width = 1.0f;
};

struct Brush {
    Colour colour;
};

enum class TextAlignment { Near, Centre, Far };

struct TextFormat {
    TextAlignment horizontal = TextAlignment::Near;
    TextAlignment vertical = TextAlignment::Near;
    bool wrap = true;
};

// Left, top, word-wrapped: what text gets when no format is given.
inline constexpr TextFormat defaultTextFormat{};

struct Font {
    _TTF_Font* handle = nullptr;
    float pixels = 0.0f;  // the em size
    std::int32_t lineHeight = 0;
};

// A layout rectangle in single precision. A zero width (or height) means
// the text is neither wrapped nor clipped in that direction.
struct TextBox {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A texture of the picture for a renderer; empty for a null picture.
CachedImage makeCachedImage(SDL_Renderer* renderer, const Picture& picture);

class Canvas {
public:
    // The renderer is borrowed and must outlive the canvas. The background
    // is the window's artwork, already scaled. Throws std::logic_error
    // "No font!" or "No bold font!" when a face cannot be opened from its
    // bytes.
    Canvas(SDL_Renderer* renderer, std::int32_t fontPixels,
           std::span<const unsigned char> regularFontBytes,
           std::span<const unsigned char> boldFontBytes, Picture scaledBackground);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const Pen framePen{Colour::fromArgb(0xFFFFFFFF), 1.0f};
    const Pen separatorPen{Colour::fromArgb(0x96FFFFFF), 1.0f};
    const Brush thumbBrush{Colour::fromArgb(0xFFE6E6E6)};
    const Brush dimTextBrush{Colour::fromArgb(0x96FFFFFF)};
    const Brush textBrush{Colour::fromArgb(0xFFFFFFFF)};
    const Brush shadeBrush{Colour::fromArgb(0x7D000000)};
    const Brush backdropBrush{Colour::fromArgb(0xE6000000)};
    const TextFormat centredFormat{TextAlignment::Centre, TextAlignment::Centre, true};
    const TextFormat leftMiddleFormat{TextAlignment::Near, TextAlignment::Centre, true};
    const TextFormat rightMiddleFormat{TextAlignment::Far, TextAlignment::Centre, true};
    Font normalFont;
    Font smallFont;
    Font boldFont;
    SDL_Cursor* arrowCursor = nullptr;  // null without a video subsystem
    SDL_Cursor* handCursor = nullptr;
    CachedImage cachedBackground;

    // A texture of the picture for this canvas's renderer; empty for a null
    // picture.
    CachedImage makeCachedImage(const Picture& picture) {
        return ::makeCachedImage(renderer_, picture);
    }

    // Fills the whole target with opaque black.
    void clear();
    // Shows what was drawn since the last present.
    void present();

    void drawImage(const CachedImage& image, std::int32_t x, std::int32_t y);
    void fillRectangle(const Brush& brush, float x, float y, float width, float height);
    void drawRectangle(const Pen& pen, float x, float y, float width, float height);
    void drawLine(const Pen& pen, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2);
    void fillPolygon(const Brush& brush, std::span<const PointF> polygon);
    void drawText(std::string_view text, const Font& font, const Brush& brush, const TextBox& box,
                  const TextFormat& format = defaultTextFormat);

    // Width in pixels of one line of text, as drawn.
    float measureText(const Font& font, std::string_view text);

private:
    struct TextTexture {
        CachedImage image;
    };
    const TextTexture& textTexture(const Font& font, const std::string& text);
    Font openFont(std::span<const unsigned char> bytes, float pixels, const char* failure);

    SDL_Renderer* renderer_;
    std::map<std::pair<_TTF_Font*, std::string>, TextTexture> textCache_;
};
