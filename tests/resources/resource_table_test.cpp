/*
 * Checks the resource table of embedded pictures, fonts and strings, looked up by kind and numeric
 * id. findResource returns a byte span, empty when that kind and id pair is absent; resourceString
 * returns text, empty when absent. The tests decode pictures with SDL_image and fonts with SDL_ttf
 * straight from those spans. They measure pixels against the look each button state should have
 * and compare the embedded bytes with the files in the resources folder.
 */
#include "resources/resource_table.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frees SDL surfaces through unique_ptr, so each early return or failed assertion still releases
// them.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Decodes an embedded picture the way the window does.
Surface decodePicture(int id) {
    // An empty span means the id has no picture; returning null lets the caller report it.
    std::span<const unsigned char> bytes = findResource(ResourceKind::Png, id);
    if (bytes.empty()) {
        return nullptr;
    }
    // Wraps the embedded bytes as a read-only SDL stream; passing 1 as freesrc makes IMG_Load_RW
    // close the stream itself.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return Surface(IMG_Load_RW(stream, 1));
}

// The same, as straight RGBA bytes for reading pixels.
Surface decodeRgba(int id) {
    Surface decoded = decodePicture(id);
    if (!decoded) {
        return nullptr;
    }
    // RGBA32 fixes the memory byte order as red, green, blue, alpha on either endianness, which is
    // the order pixelAt reads.
    return Surface(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

struct Pixel {
    Uint8 red, green, blue, alpha;
};

Pixel pixelAt(const SDL_Surface& surface, int x, int y) {
    // Rows are pitch bytes apart, which can exceed width times four, and each pixel takes four
    // bytes; this layout holds for the surfaces decodeRgba returns.
    const auto* row = static_cast<const Uint8*>(surface.pixels) + y * surface.pitch;
    const Uint8* p = row + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::vector<unsigned char> fileBytes(const std::filesystem::path& path) {
    // A file that fails to open reads as an empty vector.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct PictureCase {
    int id;
    int width;
    int height;
};

// Every picture the window asks for, with the size it is stored at.
const PictureCase pictureCases[] = {
    {152, 1920, 1080},                                                     // background
    {156, 60, 60},     {157, 60, 60},   {158, 60, 60},                     // close
    {159, 60, 60},     {160, 60, 60},   {161, 60, 60},                     // minimise
    {172, 60, 60},     {173, 60, 60},   {174, 60, 60},                     // menu
    {175, 60, 60},     {176, 60, 60},   {177, 60, 60},                     // check files
    {178, 60, 60},     {179, 60, 60},   {180, 60, 60},                     // about
    {212, 60, 60},     {213, 60, 60},   {214, 60, 60},                     // speed limit
    {215, 60, 60},     {216, 60, 60},   {217, 60, 60},                     // open log
    {206, 60, 60},     {207, 60, 60},   {208, 60, 60},                     // change nickname
    {181, 60, 60},     {182, 60, 60},   {183, 60, 60},                     // continue
    {184, 60, 60},     {185, 60, 60},   {186, 60, 60},                     // try again
    {168, 448, 115},   {169, 448, 115}, {171, 448, 115},                   // modded server
    {203, 448, 115},   {204, 448, 115}, {205, 448, 115},                   // survival server
    {209, 448, 115},   {210, 448, 115}, {211, 448, 115},                   // third server
    {170, 448, 115},                                                       // disabled server
    {197, 512, 512},   {201, 512, 512}, {198, 512, 512}, {202, 512, 512},  // links
    {167, 112, 112},                                                       // progress marker
};

// Each listed picture must decode, match its stored width and height, and use a pixel format with
// an alpha channel.
TEST(ResourceTable, EveryPictureDecodesAtItsStoredSizeWithAlpha) {
    for (const PictureCase& picture : pictureCases) {
        Surface surface = decodePicture(picture.id);
        ASSERT_NE(surface, nullptr)
            << "picture " << picture.id << " is missing or does not decode: " << IMG_GetError();
        EXPECT_EQ(surface->w, picture.width) << "width of picture " << picture.id;
        EXPECT_EQ(surface->h, picture.height) << "height of picture " << picture.id;
        EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(surface->format->format))
            << "picture " << picture.id << " has no alpha channel, it decodes as "
            << SDL_GetPixelFormatName(surface->format->format);
    }
}

// Icons come in three looks: plain white, white with a glow, dark grey.
TEST(ResourceTable, IconVariantsHaveTheirLooks) {
    // Each triple holds the normal, hover and pressed ids of one button, the same ids listed in
    // pictureCases.
    const int iconTriples[][3] = {
        {156, 157, 158}, {159, 160, 161}, {172, 173, 174}, {175, 176, 177}, {178, 179, 180},
        {212, 213, 214}, {215, 216, 217}, {206, 207, 208}, {181, 182, 183}, {184, 185, 186}};
    for (const auto& triple : iconTriples) {
        int coveredPixels[3] = {0, 0, 0};
        int lightestCovered[3] = {0, 0, 0};
        int darkestCovered[3] = {255, 255, 255};
        for (int variant = 0; variant < 3; ++variant) {
            Surface surface = decodeRgba(triple[variant]);
            ASSERT_NE(surface, nullptr) << "icon " << triple[variant];
            for (int y = 0; y < surface->h; ++y) {
                for (int x = 0; x < surface->w; ++x) {
                    Pixel pixel = pixelAt(*surface, x, y);
                    // Pixels with alpha under 8 count as empty. level is the brightest channel, so
                    // white scores 255 and dark grey scores low.
                    if (pixel.alpha < 8) {
                        continue;
                    }
                    ++coveredPixels[variant];
                    int level = std::max({pixel.red, pixel.green, pixel.blue});
                    lightestCovered[variant] = std::max(lightestCovered[variant], level);
                    darkestCovered[variant] = std::min(darkestCovered[variant], level);
                }
            }
        }
        const int normal = triple[0], hover = triple[1], pressed = triple[2];
        EXPECT_GT(coveredPixels[0], 40) << "icon " << normal << " draws almost nothing";
        EXPECT_GE(darkestCovered[0], 240) << "icon " << normal << " should be white line art";
        EXPECT_GE(darkestCovered[1], 240) << "hover icon " << hover << " should be white";
        // The thresholds use integer arithmetic: if the normal icon covers 200 pixels, the hover
        // icon needs more than 250 and the pressed icon more than 150.
        EXPECT_GT(coveredPixels[1], coveredPixels[0] * 5 / 4)
            << "hover icon " << hover << " should add a glow around " << normal << ": covers "
            << coveredPixels[1] << " pixels against " << coveredPixels[0];
        EXPECT_LE(lightestCovered[2], 110) << "pressed icon " << pressed << " should be dark grey";
        EXPECT_GT(coveredPixels[2], coveredPixels[0] * 3 / 4)
            << "pressed icon " << pressed << " should be the same drawing as " << normal;
    }
}

// Server plates: a dark plate with light words; hover and pressed add a light frame, pressed
// dims the words; the disabled picture is only three dots on a clear ground.
TEST(ResourceTable, ServerPlateVariantsHaveTheirLooks) {
    struct PlateLook {
        int framePixels = 0;     // light pixels in the band along the edges
        int brightestWords = 0;  // lightest pixel in the middle, where the words are
        int coveredPixels = 0;
    };
    // Returns an all-zero look when the picture fails to decode, which then fails the cover and
    // frame checks.
    auto lookOf = [](int id) {
        PlateLook look;
        Surface surface = decodeRgba(id);
        if (!surface) {
            return look;
        }
        for (int y = 0; y < surface->h; ++y) {
            for (int x = 0; x < surface->w; ++x) {
                Pixel pixel = pixelAt(*surface, x, y);
                if (pixel.alpha > 8) {
                    ++look.coveredPixels;
                }
                // Here level is the darkest channel, so a light pixel needs every channel and its
                // alpha above 150. The edge band is 14 pixels deep.
                const int level = std::min({pixel.red, pixel.green, pixel.blue});
                const bool light = pixel.alpha > 150 && level > 150;
                const bool nearEdge =
                    x < 14 || y < 14 || x >= surface->w - 14 || y >= surface->h - 14;
                if (light && nearEdge) {
                    ++look.framePixels;
                }
                // On a 448 by 115 plate the words box works out to 112 < x < 336 and 38 < y < 95,
                // and only nearly opaque pixels count.
                if (pixel.alpha > 200 && x > surface->w / 4 && x < surface->w * 3 / 4 &&
                    y > surface->h / 3 && y < surface->h * 5 / 6) {
                    look.brightestWords = std::max(look.brightestWords, level);
                }
            }
        }
        return look;
    };
    const int plateTriples[][3] = {{168, 169, 171}, {203, 204, 205}, {209, 210, 211}};
    // The area is 51 520 pixels. A normal plate must cover more than 38 640 of them and the
    // disabled plate fewer than 1 030.
    const int area = 448 * 115;
    for (const auto& triple : plateTriples) {
        const PlateLook normal = lookOf(triple[0]);
        const PlateLook hover = lookOf(triple[1]);
        const PlateLook pressed = lookOf(triple[2]);
        EXPECT_GT(normal.coveredPixels, area * 3 / 4)
            << "plate " << triple[0] << " should be a plate";
        EXPECT_GE(normal.brightestWords, 220)
            << "plate " << triple[0] << " should carry light words";
        EXPECT_LT(normal.framePixels, 20) << "plate " << triple[0] << " should have no frame";
        EXPECT_GT(hover.framePixels, 400) << "hover plate " << triple[1] << " should add a frame";
        EXPECT_GT(pressed.framePixels, 400)
            << "pressed plate " << triple[2] << " should add a frame";
        // The dimming is judged against the hover picture, since both hover and pressed carry the
        // frame.
        EXPECT_LT(pressed.brightestWords, hover.brightestWords)
            << "pressed plate " << triple[2] << " should dim the words of " << triple[1];
    }
    const PlateLook disabled = lookOf(resource_id::serverDisabled);
    EXPECT_GT(disabled.coveredPixels, 100) << "the disabled plate should show its dots";
    EXPECT_LT(disabled.coveredPixels, area / 50)
        << "the disabled plate should be clear around its dots";
}

TEST(ResourceTable, EmbeddedBytesAreTheCommittedFiles) {
    // LAUNCHER_RESOURCES_FOLDER must expand to the resources folder path given by the build.
    const std::filesystem::path folder = LAUNCHER_RESOURCES_FOLDER;
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "pictures")) {
        if (entry.path().extension() != ".png") {
            continue;
        }
        // Files are named "<id>-<what>.png".
        const int id = std::stoi(entry.path().filename().string());
        std::span<const unsigned char> embedded = findResource(ResourceKind::Png, id);
        std::vector<unsigned char> committed = fileBytes(entry.path());
        // The four-iterator form of equal also fails when the lengths differ, including an empty
        // span for an id with no picture.
        EXPECT_TRUE(
            std::equal(embedded.begin(), embedded.end(), committed.begin(), committed.end()))
            << entry.path() << " (" << committed.size() << " bytes) differs from embedded picture "
            << id << " (" << embedded.size() << " bytes)";
        ++pictures;
    }
    // pictureCases has 46 entries, so the folder must hold exactly 46 png files. Together with the
    // byte check, this ties the folder to the table.
    EXPECT_EQ(pictures, static_cast<int>(std::size(pictureCases)))
        << "pictures folder holds files that are not in the window's table, or lacks some";

    const std::pair<int, const char*> fonts[] = {{144, "fonts/TitilliumWeb-Regular.ttf"},
                                                 {165, "fonts/TitilliumWeb-Bold.ttf"}};
    for (const auto& [id, file] : fonts) {
        std::span<const unsigned char> embedded = findResource(ResourceKind::Font, id);
        std::vector<unsigned char> committed = fileBytes(folder / file);
        ASSERT_FALSE(committed.empty()) << file;
        EXPECT_TRUE(
            std::equal(embedded.begin(), embedded.end(), committed.begin(), committed.end()))
            << file << " differs from embedded font " << id;
    }
}

TEST(ResourceTable, FontsOpenFromMemoryAsTitilliumWeb) {
    // TTF_Init returns 0 on success and must run before any font opens; TTF_Quit closes it at the
    // end.
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    const struct {
        int id;
        const char* style;
    } cases[] = {{resource_id::regularFont, "Regular"}, {resource_id::boldFont, "Bold"}};
    for (const auto& font : cases) {
        std::span<const unsigned char> bytes = findResource(ResourceKind::Font, font.id);
        ASSERT_FALSE(bytes.empty()) << "font " << font.id << " is missing";
        SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        // Opens the font at point size 21 with freesrc 1, so closing the font also closes the
        // stream over the embedded bytes.
        TTF_Font* opened = TTF_OpenFontRW(stream, 1, 21);
        ASSERT_NE(opened, nullptr) << "font " << font.id << ": " << TTF_GetError();
        EXPECT_STREQ(TTF_FontFaceFamilyName(opened), "Titillium Web") << "font " << font.id;
        EXPECT_STREQ(TTF_FontFaceStyleName(opened), font.style) << "font " << font.id;
        SDL_Color white{255, 255, 255, 255};
        Surface text(TTF_RenderUTF8_Blended(opened, "Check Files", white));
        ASSERT_NE(text, nullptr) << "font " << font.id << " renders nothing: " << TTF_GetError();
        // A sample rendered wider than 40 pixels shows that the font draws real glyphs.
        EXPECT_GT(text->w, 40) << "font " << font.id;
        TTF_CloseFont(opened);
    }
    TTF_Quit();
}

TEST(ResourceTable, LookupsOfAbsentResourcesAreEmpty) {
    const struct {
        ResourceKind kind;
        int id;
    } absent[] = {
        {ResourceKind::Png, 0},    {ResourceKind::Png, -1},   {ResourceKind::Png, 162},
        {ResourceKind::Png, 218},  {ResourceKind::Png, 144},  {ResourceKind::Png, 103},
        {ResourceKind::Font, 152}, {ResourceKind::Font, 145}, {ResourceKind::Font, 103},
    };
    for (const auto& lookup : absent) {
        // The absent ids cover several cases: a gap inside the picture range, one past the last
        // picture, a font id asked for as a picture, a picture id asked for as a font, and the
        // title string's id. Together they show that a lookup must match both kind and id.
        EXPECT_TRUE(findResource(lookup.kind, lookup.id).empty())
            << "id " << lookup.id << " of kind " << static_cast<int>(lookup.kind)
            << " should not exist";
    }
}

TEST(ResourceTable, WindowTitleString) {
    // Only id 103 has a string; the other ids give an empty string, including one that is a
    // picture id.
    EXPECT_EQ(resourceString(103), "DayZ Kestrelmor");
    EXPECT_EQ(resourceString(102), "");
    EXPECT_EQ(resourceString(152), "");
}

}  // namespace
