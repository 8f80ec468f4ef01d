#include "ui/picture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "resources/resource_table.hpp"

void SurfaceDeleter::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}

PictureSize scaledPictureSize(std::int32_t width, std::int32_t height, float scaleX, float scaleY) {
    PictureSize size;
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
            coverage.weights.push_back(static_cast<float>(std::max(0.0, overlap) / span));
        }
    }
    return result;
}

struct Premultiplied {
    float alpha = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

Premultiplied premultiply(std::uint32_t pixel) {
    const float alpha = static_cast<float>(pixel >> 24) / 255.0f;
    return Premultiplied{alpha, static_cast<float>((pixel >> 16) & 0xFF) * alpha,
                         static_cast<float>((pixel >> 8) & 0xFF) * alpha,
                         static_cast<float>(pixel & 0xFF) * alpha};
}

std::uint32_t channel(float value) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(value), 0L, 255L));
}

std::uint32_t straighten(const Premultiplied& colour) {
    if (colour.alpha <= 0.5f / 255.0f) {
        return 0;
    }
    const float alpha = std::min(colour.alpha, 1.0f);
    return channel(alpha * 255.0f) << 24 | channel(colour.red / alpha) << 16 |
           channel(colour.green / alpha) << 8 | channel(colour.blue / alpha);
}

}  // namespace

void resamplePixels(std::span<const std::uint32_t> source, PictureSize sourceSize,
                    std::span<std::uint32_t> target, PictureSize targetSize) {
    const std::vector<Coverage> columns = coverageAlong(sourceSize.width, targetSize.width);
    const std::vector<Coverage> rows = coverageAlong(sourceSize.height, targetSize.height);

    // Horizontal pass over every source row, kept premultiplied.
    std::vector<Premultiplied> narrowed(static_cast<std::size_t>(targetSize.width) *
                                        static_cast<std::size_t>(sourceSize.height));
    for (std::int32_t y = 0; y < sourceSize.height; ++y) {
        const std::uint32_t* row = source.data() + static_cast<std::size_t>(y) * sourceSize.width;
        for (std::int32_t x = 0; x < targetSize.width; ++x) {
            const Coverage& coverage = columns[static_cast<std::size_t>(x)];
            Premultiplied sum;
            for (std::size_t k = 0; k < coverage.weights.size(); ++k) {
                const Premultiplied pixel =
                    premultiply(row[coverage.first + static_cast<std::int32_t>(k)]);
                const float weight = coverage.weights[k];
                sum.alpha += pixel.alpha * weight;
                sum.red += pixel.red * weight;
                sum.green += pixel.green * weight;
                sum.blue += pixel.blue * weight;
            }
            narrowed[static_cast<std::size_t>(y) * targetSize.width + x] = sum;
        }
    }

    for (std::int32_t y = 0; y < targetSize.height; ++y) {
        const Coverage& coverage = rows[static_cast<std::size_t>(y)];
        for (std::int32_t x = 0; x < targetSize.width; ++x) {
            Premultiplied sum;
            for (std::size_t k = 0; k < coverage.weights.size(); ++k) {
                const Premultiplied& pixel =
                    narrowed[static_cast<std::size_t>(coverage.first +
                                                      static_cast<std::int32_t>(k)) *
                                 targetSize.width +
                             x];
                const float weight = coverage.weights[k];
                sum.alpha += pixel.alpha * weight;
                sum.red += pixel.red * weight;
                sum.green += pixel.green * weight;
                sum.blue += pixel.blue * weight;
            }
            target[static_cast<std::size_t>(y) * targetSize.width + x] = straighten(sum);
        }
    }
}

Picture decodeScaledPng(std::span<const unsigned char> pngBytes, float scaleX, float scaleY) {
    if (pngBytes.empty()) {
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromConstMem(pngBytes.data(), static_cast<int>(pngBytes.size()));
    if (stream == nullptr) {
        return nullptr;
    }
    Picture decoded(IMG_LoadTyped_RW(stream, 1, "PNG"));
    if (!decoded) {
        return nullptr;
    }
    Picture source(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!source) {
        return nullptr;
    }
    const PictureSize sourceSize{source->w, source->h};
    const PictureSize targetSize = scaledPictureSize(source->w, source->h, scaleX, scaleY);
    if (targetSize.width <= 0 || targetSize.height <= 0) {
        return nullptr;
    }
    if (targetSize == sourceSize) {
        return source;
    }
    Picture target(SDL_CreateRGBSurfaceWithFormat(0, targetSize.width, targetSize.height, 32,
                                                  SDL_PIXELFORMAT_ARGB8888));
    if (!target) {
        return nullptr;
    }

    // Both surfaces are made here, unlocked; rows are packed into buffers
    // because a surface's pitch may exceed its width.
    std::vector<std::uint32_t> sourcePixels(static_cast<std::size_t>(sourceSize.width) *
                                            static_cast<std::size_t>(sourceSize.height));
    for (std::int32_t y = 0; y < sourceSize.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const unsigned char*>(source->pixels) + y * source->pitch);
        std::copy(row, row + sourceSize.width,
                  sourcePixels.begin() + static_cast<std::ptrdiff_t>(y) * sourceSize.width);
    }
    std::vector<std::uint32_t> targetPixels(static_cast<std::size_t>(targetSize.width) *
                                            static_cast<std::size_t>(targetSize.height));
    resamplePixels(sourcePixels, sourceSize, targetPixels, targetSize);
    for (std::int32_t y = 0; y < targetSize.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(target->pixels) +
                                                     y * target->pitch);
        std::copy(targetPixels.begin() + static_cast<std::ptrdiff_t>(y) * targetSize.width,
                  targetPixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * targetSize.width,
                  row);
    }
    return target;
}

Picture loadScaledPng(int resourceId, float scaleX, float scaleY) {
    return decodeScaledPng(findResource(ResourceKind::Png, resourceId), scaleX, scaleY);
}
