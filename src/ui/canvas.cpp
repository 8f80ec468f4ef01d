/*
 * Wraps a borrowed SDL renderer. The constructor opens three faces from in-memory font bytes and
 * makes the background texture; the draw calls turn float geometry into whole pixels and set the
 * renderer's colour before each fill. Text goes through breakLines and a cache of white glyph
 * textures keyed by font handle and line, which the brush tints at each draw. The destructor
 * closes the faces and frees the cursors the constructor created.
 */
#include "ui/canvas.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "ui/model/polygon.hpp"
#include "ui/model/text_layout.hpp"

namespace {

// Texts drawn differ from frame to frame only in the progress labels; when
// the cache holds this many, it starts over.
constexpr std::size_t textCacheLimit = 256;

// SDL_ttf sizes are whole points at a whole DPI; find the pair whose pixel
// size (points x DPI / 72) comes closest to the wanted one, so 16.8 px is
// not rounded to 17.
std::pair<int, unsigned> pointsAndDpiFor(float pixels) {
    // Whole pixel sizes win at once: 16 px starts with an error of 0, so the loop never runs and
    // the result is 16 points at 72 DPI.
    int bestPoints = std::max(1, static_cast<int>(std::lround(pixels)));
    unsigned bestDpi = 72;
    double bestError = std::fabs(bestPoints - static_cast<double>(pixels));
    // For 16.8 px, no integer product equals 16.8 x 72 = 1209.6. The first best, 1 point at 1210
    // DPI (16.806 px), therefore stands: a later tie cannot replace it, because a candidate must
    // beat the best by more than 1e-9.
    for (int points = 1; points <= 200 && bestError > 1e-6; ++points) {
        const long dpi = std::lround(static_cast<double>(pixels) * 72.0 / points);
        if (dpi < 1) {
            continue;
        }
        const double error = std::fabs(points * static_cast<double>(dpi) / 72.0 - pixels);
        if (error + 1e-9 < bestError) {
            bestError = error;
            bestPoints = points;
            bestDpi = static_cast<unsigned>(dpi);
        }
    }
    return {bestPoints, bestDpi};
}

void useColour(SDL_Renderer* renderer, const Colour& colour) {
    SDL_SetRenderDrawColor(renderer, colour.red, colour.green, colour.blue, colour.alpha);
}

// Rounds halves down: 10.5 maps to 10 and 10.6 to 11, so a fill from 10.5 with width 20 covers
// pixels 10 to 29.
std::int32_t pixelStart(float coordinate) {
    return static_cast<std::int32_t>(std::ceil(coordinate - 0.5f));
}

}  // namespace

Canvas::Canvas(SDL_Renderer* renderer, std::int32_t fontPixels,
               std::span<const unsigned char> regularFontBytes,
               std::span<const unsigned char> boldFontBytes, Picture scaledBackground)
    : renderer_(renderer) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // SDL_ttf is initialised here only when it is not initialised yet.
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        throw std::logic_error("No font!");
    }
    normalFont = openFont(regularFontBytes, static_cast<float>(fontPixels), "No font!");
    // The small face is four fifths of the normal size; 21 px gives 16.8 px, which pointsAndDpiFor
    // keeps fractional.
    smallFont = openFont(regularFontBytes, static_cast<float>(fontPixels * 0.8), "No font!");
    boldFont = openFont(boldFontBytes, static_cast<float>(fontPixels), "No bold font!");
    // Cursors need the video subsystem; without it they stay null and the destructor skips them.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        handCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    }
    cachedBackground = makeCachedImage(scaledBackground);
}

Canvas::~Canvas() {
    // The text textures are released before the faces whose handles key the cache are closed.
    textCache_.clear();
    for (Font* font : {&normalFont, &smallFont, &boldFont}) {
        if (font->handle != nullptr) {
            TTF_CloseFont(font->handle);
        }
    }
    if (arrowCursor != nullptr) {
        SDL_FreeCursor(arrowCursor);
    }
    if (handCursor != nullptr) {
        SDL_FreeCursor(handCursor);
    }
}

Font Canvas::openFont(std::span<const unsigned char> bytes, float pixels, const char* failure) {
    if (bytes.empty()) {
        throw std::logic_error(failure);
    }
    // The font reads these bytes for its whole life; they are the
    // executable's own and never go away.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // With freesrc set to 1, SDL_ttf closes the stream itself, with the font or when opening
    // fails.
    const auto [points, dpi] = pointsAndDpiFor(pixels);
    TTF_Font* handle = stream == nullptr ? nullptr : TTF_OpenFontDPIRW(stream, 1, points, dpi, dpi);
    if (handle == nullptr) {
        throw std::logic_error(failure);
    }
    Font font;
    font.handle = handle;
    font.pixels = pixels;
    font.lineHeight = TTF_FontLineSkip(handle);
    return font;
}

CachedImage makeCachedImage(SDL_Renderer* renderer, const Picture& picture) {
    if (!picture) {
        return {};
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, picture.get());
    if (texture == nullptr) {
        return {};
    }
    // The blend mode lets the picture's alpha show; the shared_ptr destroys the texture when the
    // last CachedImage holding it goes.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return CachedImage{std::shared_ptr<SDL_Texture>(texture, SDL_DestroyTexture), picture->w,
                       picture->h};
}

void Canvas::clear() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

void Canvas::present() {
    SDL_RenderPresent(renderer_);
}

void Canvas::drawImage(const CachedImage& image, std::int32_t x, std::int32_t y) {
    if (!image) {
        return;
    }
    const SDL_Rect target{x, y, image.width, image.height};
    SDL_RenderCopy(renderer_, image.texture.get(), nullptr, &target);
}

void Canvas::fillRectangle(const Brush& brush, float x, float y, float width, float height) {
    const std::int32_t left = pixelStart(x);
    const std::int32_t top = pixelStart(y);
    // The size comes from rounding both edges rather than the width, so fills that share an edge
    // meet without gap or overlap. A rectangle under a pixel wide can round to zero and draws
    // nothing.
    const SDL_Rect area{left, top, pixelStart(x + width) - left, pixelStart(y + height) - top};
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    useColour(renderer_, brush.colour);
    SDL_RenderFillRect(renderer_, &area);
}

void Canvas::drawRectangle(const Pen& pen, float x, float y, float width, float height) {
    const std::int32_t left = static_cast<std::int32_t>(std::lround(x));
    const std::int32_t top = static_cast<std::int32_t>(std::lround(y));
    const std::int32_t right = static_cast<std::int32_t>(std::lround(x + width));
    const std::int32_t bottom = static_cast<std::int32_t>(std::lround(y + height));
    useColour(renderer_, pen.colour);
    // Four strips that never overlap, so a translucent pen blends once.
    const SDL_Rect strips[] = {
        {left, top, right - left + 1, 1},
        {left, bottom, right - left + 1, 1},
        {left, top + 1, 1, bottom - top - 1},
        {right, top + 1, 1, bottom - top - 1},
    };
    // When the height rounds to zero only the top strip is drawn, since the side strips would have
    // a height of -1; with height 1 the sides have height 0 and the loop skips them.
    const std::size_t stripCount = bottom == top ? 1 : 4;
    for (std::size_t index = 0; index < stripCount; ++index) {
        if (strips[index].w > 0 && strips[index].h > 0) {
            SDL_RenderFillRect(renderer_, &strips[index]);
        }
    }
}

void Canvas::drawLine(const Pen& pen, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                      std::int32_t y2) {
    useColour(renderer_, pen.colour);
    SDL_RenderDrawLine(renderer_, x1, y1, x2, y2);
}

void Canvas::fillPolygon(const Brush& brush, std::span<const PointF> polygon) {
    const SDL_Color colour{brush.colour.red, brush.colour.green, brush.colour.blue,
                           brush.colour.alpha};
    std::vector<SDL_Vertex> vertices;
    // Each triangle adds its three corners in the brush's colour; a polygon that triangulates to
    // nothing draws nothing.
    for (const auto& triangle : triangulate(polygon)) {
        for (const PointF& corner : triangle) {
            vertices.push_back(
                SDL_Vertex{SDL_FPoint{corner.x, corner.y}, colour, SDL_FPoint{0, 0}});
        }
    }
    if (!vertices.empty()) {
        SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                           nullptr, 0);
    }
}

float Canvas::measureText(const Font& font, std::string_view text) {
    if (text.empty() || font.handle == nullptr) {
        return 0.0f;
    }
    int width = 0;
    int height = 0;
    // TTF_SizeUTF8 needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    TTF_SizeUTF8(font.handle, copy.c_str(), &width, &height);
    return static_cast<float>(width);
}

const Canvas::TextTexture& Canvas::textTexture(const Font& font, const std::string& text) {
    auto key = std::make_pair(font.handle, text);
    if (auto found = textCache_.find(key); found != textCache_.end()) {
        return found->second;
    }
    // Clearing drops every cached text at once and leaves earlier references dangling, so a caller
    // must use an entry before asking for the next one.
    if (textCache_.size() >= textCacheLimit) {
        textCache_.clear();
    }
    TextTexture entry;
    // White glyphs; the brush's colour is applied when drawing.
    Picture rendered(
        TTF_RenderUTF8_Blended(font.handle, text.c_str(), SDL_Color{255, 255, 255, 255}));
    entry.image = makeCachedImage(rendered);
    return textCache_.emplace(std::move(key), std::move(entry)).first->second;
}

void Canvas::drawText(std::string_view text, const Font& font, const Brush& brush,
                      const TextBox& box, const TextFormat& format) {
    if (text.empty() || font.handle == nullptr) {
        return;
    }
    // An 18 px font gets a 3 px inset on each side, so a 200 px box wraps at 194 px.
    const float padding = font.pixels / 6.0f;
    float wrapWidth = 0.0f;
    if (box.width > 0.0f && format.wrap) {
        wrapWidth = std::max(1.0f, box.width - 2.0f * padding);
    }
    const std::vector<std::string> lines =
        breakLines(text, wrapWidth, [&](std::string_view line) { return measureText(font, line); });
    const float blockHeight =
        static_cast<float>(lines.size()) * static_cast<float>(font.lineHeight);

    float y = box.y;
    if (format.vertical == TextAlignment::Centre) {
        y += (box.height - blockHeight) / 2.0f;
    } else if (format.vertical == TextAlignment::Far) {
        y += box.height - blockHeight;
    }

    // The clip uses the same rounding as fillRectangle; afterwards clipping is switched off
    // entirely rather than restored.
    const bool clipped = box.width > 0.0f && box.height > 0.0f;
    if (clipped) {
        const std::int32_t left = pixelStart(box.x);
        const std::int32_t top = pixelStart(box.y);
        const SDL_Rect clip{left, top, pixelStart(box.x + box.width) - left,
                            pixelStart(box.y + box.height) - top};
        SDL_RenderSetClipRect(renderer_, &clip);
    }
    for (const std::string& line : lines) {
        if (!line.empty()) {
            const TextTexture& entry = textTexture(font, line);
            if (entry.image) {
                const float lineWidth = static_cast<float>(entry.image.width);
                float x = box.x + padding;
                if (format.horizontal == TextAlignment::Centre) {
                    // Centred lines ignore the padding; near and far lines keep it.
                    x = box.x + (box.width - lineWidth) / 2.0f;
                } else if (format.horizontal == TextAlignment::Far) {
                    x = box.x + box.width - padding - lineWidth;
                }
                // This texture is shared by every draw of the same line and font, so the brush's
                // colour and alpha are set again each time.
                SDL_Texture* texture = entry.image.texture.get();
                SDL_SetTextureColorMod(texture, brush.colour.red, brush.colour.green,
                                       brush.colour.blue);
                SDL_SetTextureAlphaMod(texture, brush.colour.alpha);
                drawImage(entry.image, static_cast<std::int32_t>(std::lround(x)),
                          static_cast<std::int32_t>(std::lround(y)));
            }
        }
        // Empty lines draw nothing but still take their height, so blank lines keep their spacing.
        y += static_cast<float>(font.lineHeight);
    }
    if (clipped) {
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
}
