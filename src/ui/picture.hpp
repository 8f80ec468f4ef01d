#pragma once
// Pictures of the window, decoded from the executable's PNG resources and
// scaled once, while the window is built. Scaling averages the covered area
// of the source on premultiplied colour, so translucent edges neither darken
// nor fringe; the result is stored with straight alpha, as SDL blends it.
// Nothing here draws; a Picture becomes drawable through Canvas.

#include <cstdint>
#include <memory>
#include <span>

struct SDL_Surface;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const;
};

// An ARGB8888 picture with straight alpha.
using Picture = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const PictureSize&) const = default;
};

// The target size for a w x h picture at the given factors: a landscape
// picture is sized by its width, a square or portrait one by its height, the
// other side following the aspect ratio; every step truncates.
PictureSize scaledPictureSize(std::int32_t width, std::int32_t height, float scaleX, float scaleY);

// Area-average resampling of 0xAARRGGBB pixels (straight alpha in, straight
// alpha out). Both buffers are tightly packed rows.
void resamplePixels(std::span<const std::uint32_t> source, PictureSize sourceSize,
                    std::span<std::uint32_t> target, PictureSize targetSize);

// The PNG bytes decoded at their stored size (ARGB8888 or ABGR8888, as the
// decoder gives them); null when they are not a picture.
Picture decodePng(std::span<const unsigned char> pngBytes);

// The picture scaled by the size rule, as ARGB8888 with straight alpha; null
// for a null picture or an empty target.
Picture scalePicture(Picture source, float scaleX, float scaleY);

// The PNG bytes decoded and scaled. Null when the bytes are not a picture or
// the target would be empty.
Picture decodeScaledPng(std::span<const unsigned char> pngBytes, float scaleX, float scaleY);

// The PNG resource with this id, decoded and scaled; null when it is missing.
Picture loadScaledPng(int resourceId, float scaleX, float scaleY);
