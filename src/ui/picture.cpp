/*
 * Decodes PNG bytes through SDL_image into 32-bit surfaces and resamples them to a scaled size
 * with an area-averaging filter. scaledPictureSize picks a target size that keeps the aspect
 * ratio, and coverageAlong gives, per axis, the source pixels each target pixel averages and their
 * weights. resampleRows applies those weights across each source row and then down the narrowed
 * rows, in premultiplied alpha, writing each finished row where a callback points. resamplePixels
 * feeds it plain buffers and scalePicture feeds it surfaces.
 */
#include "ui/picture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "resources/resource_table.hpp"

void SurfaceDeleter::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}

PictureSize scaledPictureSize(std::int32_t width, std::int32_t height, float scaleX, float scaleY) {
    PictureSize size;
    // Both sides are scaled, then the shorter one is recomputed from the longer to keep the aspect
    // ratio. For example, 200×100 at scales 1.5 and 1.2 gives 300×120, and then a height of 300 /
    // 2 = 150.
    size.width = static_cast<std::int32_t>(static_cast<float>(width) * scaleX);
    size.height = static_cast<std::int32_t>(static_cast<float>(height) * scaleY);
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    if (width > height) {
        size.height = static_cast<std::int32_t>(size.width / ratio);
    } else {
        size.width = static_cast<std::int32_t>(size.height * ratio);
    }
    return size;
}

namespace {

// Which source pixels one target pixel covers along one axis, and how much
// of each.
struct Coverage {
    std::int32_t first = 0;
    std::vector<float> weights;
};

std::vector<Coverage> coverageAlong(std::int32_t sourceLength, std::int32_t targetLength) {
    std::vector<Coverage> result(static_cast<std::size_t>(targetLength));
    // Each target pixel covers ratio source pixels. Scaling 5 down to 2 gives a ratio of 2.5:
    // target 0 covers [0, 2.5) with weights 0.4, 0.4, 0.2, and target 1 covers [2.5, 5) with 0.2,
    // 0.4, 0.4. Scaling 2 up to 4 gives each target one source pixel with weight 1.
    const double ratio = static_cast<double>(sourceLength) / targetLength;
    for (std::int32_t index = 0; index < targetLength; ++index) {
        const double begin = index * ratio;
        const double end = std::min<double>((index + 1) * ratio, sourceLength);
        Coverage& coverage = result[static_cast<std::size_t>(index)];
        coverage.first = static_cast<std::int32_t>(std::floor(begin));
        const std::int32_t last =
            std::min(sourceLength - 1, static_cast<std::int32_t>(std::ceil(end)) - 1);
        const double span = end - begin;
        for (std::int32_t source = coverage.first; source <= last; ++source) {
            const double overlap =
                std::min<double>(end, source + 1) - std::max<double>(begin, source);
            // Each weight is a share of the covered span, so the weights of one target pixel add
            // up to one.
            coverage.weights.push_back(static_cast<float>(std::max(0.0, overlap) / span));
        }
    }
    return result;
}

// Where the source pixels are and in which channel order they are packed.
struct SourceRows {
    const unsigned char* pixels = nullptr;
    std::ptrdiff_t pitch = 0;
    bool redInLowByte = false;  // ABGR8888 (what the PNG decoder gives) rather than ARGB8888
};

// Premultiplied channels of one row, four floats per pixel (a, r, g, b).
void premultiplyRow(const SourceRows& rows, std::int32_t y, std::int32_t width, float* out) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(rows.pixels + y * rows.pitch);
    // Green sits in bits 8 to 15 in both orders; only red and blue trade places.
    const int redShift = rows.redInLowByte ? 0 : 16;
    const int blueShift = rows.redInLowByte ? 16 : 0;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t pixel = row[x];
        // Alpha becomes 0 to 1 and each colour is multiplied by it, so transparent pixels add no
        // colour to an average.
        const float alpha = static_cast<float>(pixel >> 24) * (1.0f / 255.0f);
        out[4 * x] = alpha;
        out[4 * x + 1] = static_cast<float>((pixel >> redShift) & 0xFF) * alpha;
        out[4 * x + 2] = static_cast<float>((pixel >> 8) & 0xFF) * alpha;
        out[4 * x + 3] = static_cast<float>((pixel >> blueShift) & 0xFF) * alpha;
    }
}

std::uint32_t channel(float value) {
    // Clamps to 0–255, then rounds to nearest by adding one half before truncating.
    return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

std::uint32_t straighten(const float* colour) {
    // Less than half a step of alpha counts as fully transparent and is written as 0, so there is
    // no division by an alpha near zero.
    if (colour[0] <= 0.5f / 255.0f) {
        return 0;
    }
    const float alpha = std::min(colour[0], 1.0f);
    // Dividing by alpha undoes the premultiplying; the result is packed in ARGB order, whatever
    // the source order was.
    return channel(alpha * 255.0f) << 24 | channel(colour[1] / alpha) << 16 |
           channel(colour[2] / alpha) << 8 | channel(colour[3] / alpha);
}

// Resamples row by row: each source row is narrowed once, and only the few
// narrowed rows that the current target row covers are kept, so a large
// picture needs no full-size intermediate copy.
void resampleRows(const SourceRows& rows, PictureSize sourceSize, PictureSize targetSize,
                  const std::function<std::uint32_t*(std::int32_t)>& targetRow) {
    const std::vector<Coverage> columns = coverageAlong(sourceSize.width, targetSize.width);
    const std::vector<Coverage> lines = coverageAlong(sourceSize.height, targetSize.height);
    // The ring holds one more row than any target row covers. A target row's source rows are
    // consecutive and fewer than cacheSize, so y % cacheSize gives each of them its own slot while
    // the row is summed.
    std::size_t cacheSize = 1;
    for (const Coverage& line : lines) {
        cacheSize = std::max(cacheSize, line.weights.size() + 1);
    }
    const std::size_t narrowWidth = static_cast<std::size_t>(targetSize.width) * 4;
    std::vector<float> cache(cacheSize * narrowWidth);
    std::vector<std::int32_t> cachedRow(cacheSize, -1);
    std::vector<float> premultiplied(static_cast<std::size_t>(sourceSize.width) * 4);
    const auto narrowed = [&](std::int32_t y) -> const float* {
        const std::size_t slot = static_cast<std::size_t>(y) % cacheSize;
        float* out = cache.data() + slot * narrowWidth;
        // A row already in its slot is reused, so source rows shared by consecutive target rows
        // are narrowed only once.
        if (cachedRow[slot] != y) {
            premultiplyRow(rows, y, sourceSize.width, premultiplied.data());
            for (std::int32_t x = 0; x < targetSize.width; ++x) {
                const Coverage& coverage = columns[static_cast<std::size_t>(x)];
                float sum[4] = {0, 0, 0, 0};
                const float* source = premultiplied.data() + 4 * coverage.first;
                for (float weight : coverage.weights) {
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += source[c] * weight;
                    }
                    source += 4;
                }
                std::copy(sum, sum + 4, out + 4 * x);
            }
            cachedRow[slot] = y;
        }
        return out;
    };

    std::vector<float> sum(narrowWidth);
    for (std::int32_t y = 0; y < targetSize.height; ++y) {
        const Coverage& coverage = lines[static_cast<std::size_t>(y)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t k = 0; k < coverage.weights.size(); ++k) {
            const float* row = narrowed(coverage.first + static_cast<std::int32_t>(k));
            const float weight = coverage.weights[k];
            for (std::size_t i = 0; i < narrowWidth; ++i) {
                sum[i] += row[i] * weight;
            }
        }
        // The callback gives the start of target row y, so the same filter can write into a packed
        // buffer or into a surface with its own pitch.
        std::uint32_t* out = targetRow(y);
        for (std::int32_t x = 0; x < targetSize.width; ++x) {
            out[x] = straighten(sum.data() + 4 * x);
        }
    }
}

}  // namespace

void resamplePixels(std::span<const std::uint32_t> source, PictureSize sourceSize,
                    std::span<std::uint32_t> target, PictureSize targetSize) {
    const SourceRows rows{reinterpret_cast<const unsigned char*>(source.data()),
                          static_cast<std::ptrdiff_t>(sourceSize.width) * 4, false};
    resampleRows(rows, sourceSize, targetSize, [&](std::int32_t y) {
        return target.data() + static_cast<std::size_t>(y) * targetSize.width;
    });
}

Picture decodePng(std::span<const unsigned char> pngBytes) {
    if (pngBytes.empty()) {
        return nullptr;
    }
    // A freesrc of 1 makes IMG_LoadTyped_RW close the stream whether or not decoding succeeds.
    SDL_RWops* stream = SDL_RWFromConstMem(pngBytes.data(), static_cast<int>(pngBytes.size()));
    if (stream == nullptr) {
        return nullptr;
    }
    Picture source(IMG_LoadTyped_RW(stream, 1, "PNG"));
    if (!source) {
        return nullptr;
    }
    const Uint32 format = source->format->format;
    // Any format other than the two orders premultiplyRow reads is converted to ARGB8888; if the
    // conversion fails, the result is null.
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_ABGR8888) {
        source.reset(SDL_ConvertSurfaceFormat(source.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    }
    return source;
}

Picture scalePicture(Picture source, float scaleX, float scaleY) {
    if (!source) {
        return nullptr;
    }
    const PictureSize sourceSize{source->w, source->h};
    const PictureSize targetSize = scaledPictureSize(source->w, source->h, scaleX, scaleY);
    // A scale that rounds a side down to zero yields no picture.
    if (targetSize.width <= 0 || targetSize.height <= 0) {
        return nullptr;
    }
    // A picture already at the target size and in ARGB8888 is returned unchanged. An ABGR picture
    // of the same size still goes through the filter, which rewrites it as ARGB.
    if (targetSize == sourceSize && source->format->format == SDL_PIXELFORMAT_ARGB8888) {
        return source;
    }
    Picture target(SDL_CreateRGBSurfaceWithFormat(0, targetSize.width, targetSize.height, 32,
                                                  SDL_PIXELFORMAT_ARGB8888));
    if (!target) {
        return nullptr;
    }
    // The surface's own pitch is used so that any row padding is stepped over; the ABGR flag picks
    // the channel order.
    const SourceRows rows{static_cast<const unsigned char*>(source->pixels), source->pitch,
                          source->format->format == SDL_PIXELFORMAT_ABGR8888};
    resampleRows(rows, sourceSize, targetSize, [&](std::int32_t y) {
        return reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(target->pixels) +
                                                y * target->pitch);
    });
    return target;
}

Picture decodeScaledPng(std::span<const unsigned char> pngBytes, float scaleX, float scaleY) {
    return scalePicture(decodePng(pngBytes), scaleX, scaleY);
}

Picture loadScaledPng(int resourceId, float scaleX, float scaleY) {
    // If the lookup gives no bytes, decodePng returns null, and so does this function.
    return decodeScaledPng(findResource(ResourceKind::Png, resourceId), scaleX, scaleY);
}
