// The SDL host's picture into the window's pixels, without a window: where
// the picture lies, and that converting only the rows and stretches that
// changed leaves the window's pixels exactly a conversion of the whole picture.
#include "platform/host/sdl/picture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using sdl_host::ChangedBands;
using sdl_host::ConvertPicture;
using sdl_host::MakeNativeTable;
using sdl_host::NoteChangedRows;
using sdl_host::PicturePlace;

TEST(Picture, LiesInWholePixelsInAWindowAndScaledToFitInFullScreen) {
    const struct {
        int w, h;
        bool fullScreen;
        SDL_Rect place;
    } cases[] = {
        {640, 480, false, {0, 0, 640, 480}},
        {1280, 960, false, {0, 0, 1280, 960}},     // --scale 2
        {1300, 1000, false, {10, 20, 1280, 960}},  // a larger window: centred, bars around
        {1919, 1080, false, {319, 60, 1280, 960}}, // whole pixels only
        {1920, 1080, true, {240, 0, 1440, 1080}},  // full screen: fits the height
        {800, 1000, true, {0, 200, 800, 600}},     // ... or the width
        {320, 200, false, {27, 0, 266, 200}},      // a window too small: scaled down
    };
    for (const auto& c : cases) {
        const SDL_Rect r = PicturePlace(c.w, c.h, 640, 480, c.fullScreen);
        EXPECT_TRUE(SDL_RectEquals(&r, &c.place))
            << c.w << " x " << c.h << ": " << r.x << "," << r.y << " " << r.w << " x " << r.h;
    }
}

// A picture that changes from frame to frame, converted into surfaces of 2
// and 4 bytes a pixel, unscaled and at twice the size.
class PictureFrames : public testing::TestWithParam<std::tuple<Uint32, int>> {
  protected:
    static constexpr int W = 64, H = 24, Pitch = 70;

    void SetUp() override {
        const auto [format, scale] = GetParam();
        surface = SDL_CreateRGBSurfaceWithFormat(0, W * scale + 6, H * scale + 4, 32, format);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        place = {3, 2, W * scale, H * scale};
        MakeNativeTable(*surface->format);
        sdl_host::showAll = true;
        picture.assign(size_t(Pitch) * H, 0);
    }
    void TearDown() override { SDL_FreeSurface(surface); }

    // The window's pixel for an RGB565 value, each channel widened by
    // repeating its top bits.
    uint32_t Native(uint16_t v) const {
        const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
        return SDL_MapRGB(surface->format, Uint8(r5 << 3 | r5 >> 2), Uint8(g6 << 2 | g6 >> 4),
                          Uint8(b5 << 3 | b5 >> 2));
    }
    uint32_t Shown(int x, int y) const {
        const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        if (surface->format->BytesPerPixel == 2) {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    // True when the place shows the whole picture, each of its pixels a
    // scale x scale block.
    ::testing::AssertionResult ShowsThePicture() const {
        const int scale = std::get<1>(GetParam());
        for (int y = 0; y < place.h; ++y)
            for (int x = 0; x < place.w; ++x) {
                const uint16_t v = picture[size_t(y / scale) * Pitch + size_t(x / scale)];
                if (Shown(place.x + x, place.y + y) != Native(v))
                    return ::testing::AssertionFailure() << "pixel " << x << ", " << y;
            }
        return ::testing::AssertionSuccess();
    }
    bool Present() {
        if (!NoteChangedRows(picture.data(), W, H, Pitch)) return false;
        ConvertPicture(picture.data(), W, H, Pitch, *surface, place);
        sdl_host::showAll = false;
        sdl_host::KeepShownPicture(picture.data(), W, H, Pitch);
        return true;
    }

    SDL_Surface* surface = nullptr;
    SDL_Rect place{};
    std::vector<uint16_t> picture;
};

TEST_P(PictureFrames, OnlyWhatChangedIsSentAndTheWindowShowsThePictureWhole) {
    const int scale = std::get<1>(GetParam());
    std::mt19937 random(7);
    for (uint16_t& v : picture)
        v = uint16_t(random());
    ASSERT_TRUE(Present());
    EXPECT_TRUE(ShowsThePicture()) << "the first frame";
    ASSERT_EQ(ChangedBands().size(), 1u);
    EXPECT_EQ(ChangedBands()[0].h, place.h) << "the first frame is sent whole";

    EXPECT_FALSE(Present()) << "an unchanged picture is sent again";

    // One pixel: its row alone is sent, unscaled only the four-pixel word it lies in.
    picture[size_t(10) * Pitch + 37] ^= 0x0821;
    ASSERT_TRUE(Present());
    EXPECT_TRUE(ShowsThePicture()) << "one pixel changed";
    ASSERT_EQ(ChangedBands().size(), 1u);
    const SDL_Rect band = ChangedBands()[0];
    EXPECT_EQ(band.y, place.y + 10 * scale);
    EXPECT_EQ(band.h, scale);
    if (scale == 1) {
        EXPECT_EQ(band.x, place.x + 36);
        EXPECT_EQ(band.w, 4);
    }

    // Frames of scattered changes (runs of rows, single pixels at the ends of
    // rows, whole rows) always leave the whole picture shown.
    for (int frame = 0; frame < 40; ++frame) {
        const int changes = int(random() % 12);
        for (int i = 0; i < changes; ++i) {
            const int y = int(random() % H);
            const int x = i % 3 == 0 ? 0 : i % 3 == 1 ? W - 1 : int(random() % W);
            picture[size_t(y) * Pitch + size_t(x)] ^= uint16_t(1 + random() % 0xFFFF);
        }
        Present();
        ASSERT_TRUE(ShowsThePicture()) << "frame " << frame;
        for (size_t b = 1; b < ChangedBands().size(); ++b)
            EXPECT_GT(ChangedBands()[b].y, ChangedBands()[b - 1].y + ChangedBands()[b - 1].h - 1)
                << "bands overlap";
    }
    // Nothing outside the place is ever written.
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            const bool inside =
                x >= place.x && y >= place.y && x < place.x + place.w && y < place.y + place.h;
            if (!inside) {
                ASSERT_EQ(Shown(x, y), 0u) << x << ", " << y;
            }
        }
}

// The two small tables give every value the pixel SDL maps it to.
TEST_P(PictureFrames, EveryColourIsTheOneSdlMapsItTo) {
    if (std::get<1>(GetParam()) != 1) GTEST_SKIP() << "the colours do not depend on the scale";
    for (uint32_t v = 0; v < 65536; ++v)
        ASSERT_EQ(sdl_host::NativeOf(uint16_t(v)), Native(uint16_t(v))) << std::hex << v;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PictureFrames,
    testing::Combine(testing::Values(SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR565,
                                     SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_RGB888,
                                     SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888),
                     testing::Values(1, 2)));

} // namespace
