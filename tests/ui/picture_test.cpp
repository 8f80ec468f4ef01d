/*
 * Tests picture scaling. scaledPictureSize truncates scaled dimensions. resamplePixels
 * area-averages ARGB pixels into a smaller target with alpha weighting, so translucent edges keep
 * their colour. loadScaledPng and decodeScaledPng decode PNG data and scale it once to its target
 * size. The resource cases rely on the table's pictures having the stored sizes that the expected
 * numbers imply.
 */
#include "ui/picture.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "resources/resource_table.hpp"

namespace {

TEST(PictureSize, LandscapeByWidthSquareAndPortraitByHeight) {
    const struct {
        const char* name;
        int width, height;
        float scale;
        PictureSize expected;
    } cases[] = {
        {"server plate at 0.5 truncates 57.5", 448, 115, 0.5f, {224, 57}},
        {"icon at 0.5", 60, 60, 0.5f, {30, 30}},
        {"link at a quarter of 0.5", 512, 512, 0.125f, {64, 64}},
        {"link at a quarter of 1.0", 512, 512, 0.25f, {128, 128}},
        {"marker at 0.5", 112, 112, 0.5f, {56, 56}},
        {"background at 0.5", 1920, 1080, 0.5f, {960, 540}},
        {"plate at 1.0 keeps its size", 448, 115, 1.0f, {448, 115}},
        {"portrait by height", 50, 100, 0.5f, {25, 50}},
    };
    for (const auto& c : cases) {
        const PictureSize got = scaledPictureSize(c.width, c.height, c.scale, c.scale);
        EXPECT_EQ(got, c.expected)
            << c.name << ": expected " << c.expected.width << " x " << c.expected.height << ", got "
            << got.width << " x " << got.height;
    }
}

TEST(PictureScaling, TranslucentEdgesKeepTheirColour) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> source;
        PictureSize sourceSize;
        std::uint32_t expected;
    } cases[] = {
        // Straight-alpha averaging would give a dark red (127) here.
        {"opaque red beside transparent black", {0xFFFF0000, 0x00000000}, {2, 1}, 0x80FF0000},
        {"translucent white stays white",
         {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF},
         {2, 2},
         0x80FFFFFF},
        {"fully transparent stays transparent", {0x00FFFFFF, 0x00000000}, {2, 1}, 0x00000000},
        {"area average of grey levels",
         {0xFF000000, 0xFF646464, 0xFFC8C8C8, 0xFFFFFFFF},
         {4, 1},
         0xFF8B8B8B},
    };
    for (const auto& c : cases) {
        // Each source is averaged into one target pixel. Opaque red beside transparent black keeps
        // red at 255 and takes alpha 255 / 2, which lands on 0x80. The grey case averages (0 + 100
        // + 200 + 255) / 4 = 138.75, which lands on 139.
        std::vector<std::uint32_t> target(1);
        resamplePixels(c.source, c.sourceSize, target, PictureSize{1, 1});
        EXPECT_EQ(target[0], c.expected)
            << c.name << ": expected " << std::hex << c.expected << ", got " << target[0];
    }
}

TEST(PictureScaling, ResourcesScaleOnceToTheirTargetSize) {
    const struct {
        const char* name;
        int id;
        float scale;
        int width, height;
    } cases[] = {
        {"modded plate", resource_id::moddedServerNormal, 0.5f, 224, 57},
        {"web link at a quarter", resource_id::webLinkNormal, 0.5f * 0.25f, 64, 64},
        {"close icon", resource_id::closeNormal, 0.5f, 30, 30},
        {"background at 1.0", resource_id::background, 1.0f, 1920, 1080},
    };
    for (const auto& c : cases) {
        const Picture picture = loadScaledPng(c.id, c.scale, c.scale);
        // A Picture converts to false on failure, and SDL_GetError then holds the reason. A loaded
        // picture is an SDL surface in ARGB8888.
        ASSERT_TRUE(picture) << c.name << ": " << SDL_GetError();
        EXPECT_EQ(picture->w, c.width) << c.name;
        EXPECT_EQ(picture->h, c.height) << c.name;
        EXPECT_EQ(picture->format->format, SDL_PIXELFORMAT_ARGB8888) << c.name;
    }
    const unsigned char notAPicture[] = {'h', 'e', 'l', 'l', 'o'};
    // Bytes that are not a PNG must fail to decode, and an id outside the resource table must fail
    // to load.
    EXPECT_FALSE(decodeScaledPng(notAPicture, 1.0f, 1.0f));
    EXPECT_FALSE(loadScaledPng(99999, 1.0f, 1.0f)) << "a missing resource gives no picture";
}

}  // namespace
