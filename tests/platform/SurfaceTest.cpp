/*
 * Draws small 16-bit pictures onto each other and compares the result with rows written out by
 * hand or with a slow loop that handles one pixel at a time. The sources are built from a formula
 * of x and y, so a pixel that lands in the wrong place can be told by its value. DirectDraw-style
 * copies and fills must refuse a bad rectangle whole and return a code, while creating a surface
 * throws and the window-system copy clips instead. The choice between wide and narrow row copies
 * is shared by all surfaces, so the test that switches it must set it back.
 */
#include "platform/Surface.h"
#include "platform/DirectDraw.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Rows are stepped by Pitch, which counts pixels here and not bytes, since it indexes a uint16_t
// pointer.
Surface Pattern(int32_t w, int32_t h, const std::function<uint16_t(int, int)>& pixel) {
    Surface s(w, h);
    uint16_t* p = s.Pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * s.Pitch() + x] = pixel(x, y);
    return s;
}

// Copies pitch times height pixels, so anything written between the width and the pitch would
// count as a difference too. Two surfaces compare equal only if their pitches agree.
std::vector<uint16_t> Contents(const Surface& s) {
    return std::vector<uint16_t>(s.Pixels(), s.Pixels() + size_t(s.Pitch()) * size_t(s.Height()));
}

// Row r of s as a short picture: digits of the low nibble of each pixel.
std::string Row(const Surface& s, int r) {
    // Only the low four bits are shown. Values 10 to 15 continue in ASCII after '9', so 12 comes
    // out as '<', which the mirror test uses for its background.
    std::string out;
    for (int x = 0; x < s.Width(); ++x)
        out += char('0' + (s.GetPixel(x, r) & 0xF));
    return out;
}

// Turns the exception of a failed creation into a code that can stand in a table. Anything other
// than a PlatformError passes through and fails the test.
int32_t Code(const std::function<void()>& f) {
    try {
        f();
    } catch (const PlatformError& e) {
        return e.code;
    }
    return DD_OK;
}

// The limit of 16384 holds for each side and not for the area: 16384 x 2 is accepted, while 1 x
// 16385 is refused although it has fewer pixels. Zero and negative sides get a different code from
// sides that are too long.
TEST(Surface, CreationRefusesBadSizes) {
    struct Case {
        int32_t w, h, code;
    } cases[] = {
        {0, 5, DDERR_INVALIDPARAMS},
        {5, 0, DDERR_INVALIDPARAMS},
        {-1, 5, DDERR_INVALIDPARAMS},
        {5, -3, DDERR_INVALIDPARAMS},
        {16385, 1, DDERR_OUTOFVIDEOMEMORY},
        {1, 16385, DDERR_OUTOFVIDEOMEMORY},
        {1, 1, DD_OK},
        {16384, 2, DD_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Code([&] { Surface s(c.w, c.h); }), c.code) << c.w << " x " << c.h;
    EXPECT_EQ(Code([] { CreateSurface(20000, 10); }), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(Code([] { CreateSurface(10, -1); }), DDERR_INVALIDPARAMS);
    Surface s(3, 2);
    EXPECT_EQ(Contents(s), std::vector<uint16_t>(6, 0)); // starts black
    EXPECT_EQ(s.GetPixel(3, 0), 0);                      // outside reads 0
    EXPECT_EQ(s.GetPixel(-1, 0), 0);
}

// None of these operations clips: a rectangle that is only partly outside is refused as a whole.
// The source is 8 x 8 and the target 16 x 16, so a whole copy at x = 9 would end at 17, one column
// too far.
TEST(Surface, CopiesWithBadRectanglesAreRefusedAndChangeNothing) {
    Surface src = Pattern(8, 8, [](int x, int y) { return uint16_t(1 + x + 8 * y); });
    src.SetColorKey(5);
    using Op = std::function<int32_t(Surface&)>;
    const Rect whole{0, 0, 8, 8};
    struct Case {
        const char* what;
        Op op;
    } cases[] = {
        {"fast: empty source",
         [&](Surface& d) {
             return d.BltFast(0, 0, src, {2, 2, 2, 5}, 0);
         }},
        {"fast: inverted source",
         [&](Surface& d) {
             return d.BltFast(0, 0, src, {4, 0, 2, 5}, 0);
         }},
        {"fast: source past edge",
         [&](Surface& d) {
             return d.BltFast(0, 0, src, {0, 0, 9, 8}, 0);
         }},
        {"fast: negative source",
         [&](Surface& d) {
             return d.BltFast(0, 0, src, {-1, 0, 4, 4}, 1);
         }},
        {"fast: spills right", [&](Surface& d) { return d.BltFast(9, 0, src, whole, 1); }},
        {"fast: spills bottom", [&](Surface& d) { return d.BltFast(0, 9, src, whole, 0); }},
        {"fast: negative point",
         [&](Surface& d) {
             return d.BltFast(-1, 0, src, {0, 0, 2, 2}, 0);
         }},
        {"stretch: dest outside",
         [&](Surface& d) {
             return d.BltStretch({10, 10, 17, 17}, src, whole);
         }},
        {"stretch: empty dest",
         [&](Surface& d) {
             return d.BltStretch({3, 3, 3, 9}, src, whole);
         }},
        {"mirror: dest outside",
         [&](Surface& d) {
             return d.BltMirror({-1, 0, 7, 8}, src, whole, 2, true);
         }},
        {"mirror: source outside",
         [&](Surface& d) {
             return d.BltMirror({0, 0, 8, 8}, src, {0, 0, 8, 9}, 6, true);
         }},
        {"or: dest outside",
         [&](Surface& d) {
             return d.BltOr({12, 0, 20, 8}, src, whole);
         }},
        {"or: empty source",
         [&](Surface& d) {
             return d.BltOr({0, 0, 8, 8}, src, {0, 0, 0, 0});
         }},
        {"fill: outside",
         [&](Surface& d) {
             const Rect r{15, 15, 17, 17};
             return d.ColorFill(&r, 0xFFFF);
         }},
    };
    for (const Case& c : cases) {
        // All 256 pixels differ and have the top bit set, which no source pixel has (those run
        // from 1 to 64), so even one copied pixel is noticed.
        Surface dst = Pattern(16, 16, [](int x, int y) { return uint16_t(0x8000 | (x * 16 + y)); });
        const std::vector<uint16_t> before = Contents(dst);
        EXPECT_EQ(c.op(dst), DDERR_INVALIDRECT) << c.what;
        EXPECT_EQ(Contents(dst), before) << c.what;
    }
}

// The run-coded keyed copy must give exactly what a per-pixel key test gives,
// for every source rectangle, wherever the rectangle cuts the runs.
TEST(Surface, KeyedFastCopyMatchesPerPixelKeyTest) {
    // A fixed seed gives the same picture and rectangles on every run, so a failing trial can be
    // repeated.
    std::mt19937 rng(7);
    // The colours drawn below lie between 1 and 1000, so none of them can equal the key by chance.
    const uint16_t key = 0xF81F;
    const int32_t W = 101, H = 23;
    // Runs of every length from 1 to 80, key and colour in turn; every third
    // row from the second is one unbroken run (of each length a plain copy
    // takes apart: under 8, 8 to 15, 16 and more, the whole row) between
    // margins of key.
    const int solidRuns[] = {3, 8, 13, 16, 29, 70, W};
    Surface src(W, H);
    for (int y = 0; y < H; ++y) {
        uint16_t* row = src.Pixels() + y * W;
        if (y % 3 == 1) {
            // Rows 1, 4, 7 up to 22 give indexes 0 to 7, so all seven lengths occur and the first
            // one twice.
            const int n = solidRuns[(y / 3) % std::size(solidRuns)];
            // The run may start wherever it still fits: 0 to 98 for a length of 3, and only 0 for
            // the full width of 101.
            const int at = int(rng() % (W - n + 1));
            for (int x = 0; x < W; ++x)
                row[x] = x >= at && x < at + n ? uint16_t(1 + rng() % 1000) : key;
            continue;
        }
        bool opaque = rng() % 2;
        for (int x = 0; x < W;) {
            // Rows 0, 3, 6 and so on get runs of up to 80 pixels, the remaining ones up to 12, so
            // that both long runs and many short ones are cut by the rectangles. The last run is
            // cut off at the row's end.
            const int n = 1 + int(rng() % (y % 3 == 0 ? 80 : 12));
            for (int i = 0; i < n && x < W; ++i, ++x)
                row[x] = opaque ? uint16_t(1 + rng() % 1000) : key;
            opaque = !opaque;
        }
    }
    src.SetColorKey(key);
    // Both ways of copying a row must give the same result as the key test. The generator runs on,
    // so the second pass gets other rectangles than the first.
    for (bool wide : {true, false}) {
        Surface::SetWideRows(wide);
        for (int trial = 0; trial < 400; ++trial) {
            // Left and top are inside the picture, and at least one column and row is added, so
            // the rectangle is never empty: l = 100 can only give r = 101.
            int32_t l = int32_t(rng() % W), t = int32_t(rng() % H);
            int32_t r = l + 1 + int32_t(rng() % (W - l)), b = t + 1 + int32_t(rng() % (H - t));
            if (trial % 4 == 0) l = 0, r = W; // whole rows
            // Keeps the copy inside the 120 x 30 target, as a spill would be refused: a full width
            // of 101 leaves x from 0 to 18.
            const int32_t x = int32_t(rng() % (120 - (r - l))), y = int32_t(rng() % (30 - (b - t)));
            // Lies above all the source colours and never equals the key, so a pixel left alone
            // cannot be confused with one that was copied.
            auto ground = [](int px, int py) { return uint16_t(0x4000 + px + py); };
            Surface dst = Pattern(120, 30, ground);
            Surface expected = Pattern(120, 30, ground);
            uint16_t* e = expected.Pixels();
            // The reference result: every pixel of the rectangle that is not the key moves by (x -
            // l, y - t), and 120 is the target's row length.
            for (int sy = t; sy < b; ++sy)
                for (int sx = l; sx < r; ++sx)
                    if (src.GetPixel(sx, sy) != key)
                        e[(y + sy - t) * 120 + (x + sx - l)] = src.GetPixel(sx, sy);
            ASSERT_EQ(
                dst.BltFast(x, y, src, Rect{l, t, r, b}, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT),
                DD_OK);
            ASSERT_EQ(Contents(dst), Contents(expected))
                << (wide ? "wide" : "narrow") << " rect " << l << "," << t << "," << r << "," << b;
        }
    }
    // The switch belongs to the class and would stay off for the tests that run after this one.
    Surface::SetWideRows(true);
}

// The plain fast copy, between surfaces of one width (whole rows go as one
// block) and of different widths, landing on different rows.
TEST(Surface, OpaqueFastCopyPlacesEveryRow) {
    struct Case {
        int32_t srcW, dstW;
        Rect r;
        int32_t x, y;
    };
    // The second case moves source rows 1 and 2 to rows 2 and 3, pixels 10 to 19 of the target.
    // The third has equal widths but a narrower rectangle, and the last fills whole target rows
    // from longer source rows, so neither can go as one block.
    const Case cases[] = {
        {5, 5, {0, 0, 5, 4}, 0, 0}, {5, 5, {0, 1, 5, 3}, 0, 2}, {5, 5, {1, 1, 4, 4}, 2, 0},
        {3, 5, {0, 1, 3, 3}, 1, 1}, {7, 5, {2, 0, 7, 4}, 0, 0},
    };
    for (const Case& c : cases) {
        Surface src = Pattern(c.srcW, 4, [](int x, int y) { return uint16_t(0x100 + 16 * y + x); });
        Surface dst = Pattern(c.dstW, 4, [](int, int) { return uint16_t(0xFFFF); });
        std::vector<uint16_t> expected = Contents(dst);
        for (int32_t sy = c.r.top; sy < c.r.bottom; ++sy)
            for (int32_t sx = c.r.left; sx < c.r.right; ++sx)
                expected[size_t(c.y + sy - c.r.top) * size_t(c.dstW) +
                         size_t(c.x + sx - c.r.left)] = src.GetPixel(sx, sy);
        ASSERT_EQ(dst.BltFast(c.x, c.y, src, c.r, DDBLTFAST_NOCOLORKEY), DD_OK);
        EXPECT_EQ(Contents(dst), expected) << c.srcW << " to " << c.dstW << ", rows " << c.r.top
                                           << "-" << c.r.bottom << " at " << c.y;
    }
}

// A keyed copy must go by the pixels and the key as they are at the time of the call, even when
// the pixels were written straight through Pixels(). The source reads 1911 and then 1991; with key
// 9 that leaves 1011 and 1001, and with key 1 it leaves 0990.
TEST(Surface, KeyedCopyFollowsChangesToThePictureAndItsKey) {
    Surface src = Pattern(4, 1, [](int x, int) { return uint16_t(x == 1 ? 9 : 1); });
    src.SetColorKey(9);
    Surface dst(4, 1);
    dst.BltFast(0, 0, src, {0, 0, 4, 1}, DDBLTFAST_SRCCOLORKEY);
    EXPECT_EQ(Row(dst, 0), "1011");
    src.Pixels()[2] = 9; // now two key pixels
    // Key pixels leave the target as it was, so without this the 1 from the first copy would still
    // show at x = 2.
    dst.ColorFill(nullptr, 0);
    dst.BltFast(0, 0, src, {0, 0, 4, 1}, DDBLTFAST_SRCCOLORKEY);
    EXPECT_EQ(Row(dst, 0), "1001");
    src.SetColorKey(1); // the other colour becomes transparent
    dst.ColorFill(nullptr, 0);
    dst.BltFast(0, 0, src, {0, 0, 4, 1}, DDBLTFAST_SRCCOLORKEY);
    EXPECT_EQ(Row(dst, 0), "0990");
    // Without the key flag, or with no key set, the copy is opaque.
    Surface plain = Pattern(4, 1, [](int x, int) { return uint16_t(x + 1); });
    dst.BltFast(0, 0, plain, {0, 0, 4, 1}, DDBLTFAST_SRCCOLORKEY);
    EXPECT_EQ(Row(dst, 0), "1234");
    dst.BltFast(0, 0, src, {0, 0, 4, 1}, DDBLTFAST_NOCOLORKEY);
    EXPECT_EQ(Row(dst, 0), "1991");
}

TEST(Surface, CopyWithinOneSurfaceReadsTheSourceBeforeWriting) {
    Surface s = Pattern(6, 1, [](int x, int) { return uint16_t(x + 1); });
    // Source and target overlap by four pixels. Copying in place from left to right would read
    // pixels already overwritten and smear the first one into 111111.
    ASSERT_EQ(s.BltFast(1, 0, s, {0, 0, 5, 1}, 0), DD_OK);
    EXPECT_EQ(Row(s, 0), "112345");
    ASSERT_EQ(s.BltOr({0, 0, 3, 1}, s, {3, 0, 6, 1}), DD_OK);
    EXPECT_EQ(Row(s, 0), "357345"); // 1|3, 1|4, 2|5
}

// A target pixel takes the source pixel under its own centre. From 6 to 3 pixels the centres fall
// at 1, 3 and 5, which hold 2, 4 and 6; sampling the left edge would give 135 instead.
TEST(Surface, StretchIsNearestNeighbour) {
    Surface src = Pattern(2, 2, [](int x, int y) { return uint16_t(1 + x + 2 * y); });
    Surface up(4, 4);
    ASSERT_EQ(up.BltStretch({0, 0, 4, 4}, src, {0, 0, 2, 2}), DD_OK);
    EXPECT_EQ(Row(up, 0), "1122");
    EXPECT_EQ(Row(up, 1), "1122");
    EXPECT_EQ(Row(up, 3), "3344");
    Surface wide = Pattern(6, 1, [](int x, int) { return uint16_t(x + 1); });
    Surface down(3, 1);
    ASSERT_EQ(down.BltStretch({0, 0, 3, 1}, wide, {0, 0, 6, 1}), DD_OK);
    EXPECT_EQ(Row(down, 0), "246"); // each pixel samples the centre of its span
    Surface same(6, 1);
    // Both rectangles are four wide, so 3456 arrives unscaled in columns 1 to 4, and the columns
    // on either side stay black.
    ASSERT_EQ(same.BltStretch({1, 0, 5, 1}, wide, {2, 0, 6, 1}), DD_OK);
    EXPECT_EQ(Row(same, 0), "034560");
}

TEST(Surface, MirroredCopiesFlipAndHonourTheKey) {
    // 3 x 2 picture, 5 is the key.
    Surface src =
        Pattern(3, 2, [](int x, int y) { return uint16_t(y == 0 ? x + 1 : (x == 1 ? 5 : x + 6)); });
    src.SetColorKey(5);
    // 2 swaps left and right, 4 swaps top and bottom, and 6 does both. The source rows are 123 and
    // 658; with the key in use the 5 is left out and the background '<' shows, without it the 5 is
    // copied like any colour.
    struct Case {
        int mirror;
        bool useKey;
        const char* top;
        const char* bottom;
    } cases[] = {
        {0, false, "123", "658"}, {2, true, "321", "8<6"},  {4, true, "6<8", "123"},
        {6, true, "8<6", "321"},  {2, false, "321", "856"},
    };
    for (const Case& c : cases) {
        Surface dst = Pattern(3, 2, [](int, int) { return uint16_t(12); }); // '<'
        ASSERT_EQ(dst.BltMirror({0, 0, 3, 2}, src, {0, 0, 3, 2}, c.mirror, c.useKey), DD_OK);
        EXPECT_EQ(Row(dst, 0), c.top) << "mirror " << c.mirror;
        EXPECT_EQ(Row(dst, 1), c.bottom) << "mirror " << c.mirror;
    }
    Surface big(6, 2);
    ASSERT_EQ(big.BltMirror({0, 0, 6, 2}, src, {0, 0, 3, 2}, 2, false), DD_OK);
    EXPECT_EQ(Row(big, 0), "332211"); // mirrored and scaled at once
    // 1 is not one of the mirror values, and it is refused with a parameter error, not a rectangle
    // error.
    EXPECT_EQ(big.BltMirror({0, 0, 3, 2}, src, {0, 0, 3, 2}, 1, true), DDERR_INVALIDPARAMS);
}

TEST(Surface, OrCopyAndFill) {
    Surface src =
        Pattern(3, 1, [](int x, int) { return uint16_t(x == 0 ? 0 : (x == 1 ? 0x0F0F : 0xFFFF)); });
    Surface dst = Pattern(5, 1, [](int, int) { return uint16_t(0x1230); });
    // A zero source pixel leaves the target alone, 0x1230 with 0x0F0F gives 0x1F3F, and 0xFFFF
    // wins over anything. Pixels 0 and 4 lie outside the rectangle.
    ASSERT_EQ(dst.BltOr({1, 0, 4, 1}, src, {0, 0, 3, 1}), DD_OK);
    const uint16_t expected[] = {0x1230, 0x1230, 0x1F3F, 0xFFFF, 0x1230};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(dst.GetPixel(x, 0), expected[x]) << x;
    // Right and bottom are exclusive: pixels 1 and 2 are filled, and pixel 3 keeps the 0xFFFF from
    // the copy before.
    const Rect r{1, 0, 3, 1};
    ASSERT_EQ(dst.ColorFill(&r, 7), DD_OK);
    EXPECT_EQ(dst.GetPixel(0, 0), 0x1230);
    EXPECT_EQ(dst.GetPixel(1, 0), 7);
    EXPECT_EQ(dst.GetPixel(2, 0), 7);
    EXPECT_EQ(dst.GetPixel(3, 0), 0xFFFF);
}

TEST(Surface, DeviceIndependentPicturesAreConvertedToRgb565) {
    // 8 bits: palette entries 0x00RRGGBB.
    const uint32_t palette[256] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF, 0x808080};
    const uint8_t indexed[] = {1, 2, 3, 0, /* row 2 */ 4, 5, 0, 0};
    Surface s8(3, 3);
    // A colour that is not in the palette, so that the row below the two-row picture can be seen
    // to be untouched.
    s8.ColorFill(nullptr, 0x1111);
    // The stride is 4 bytes for a width of 3, so the fourth index of each row is padding and is
    // not drawn.
    ASSERT_EQ(s8.DrawDib(indexed, 4, 3, 2, 8, palette), DD_OK);
    EXPECT_EQ(s8.GetPixel(0, 0), 0xF800);
    EXPECT_EQ(s8.GetPixel(1, 0), 0x07E0);
    EXPECT_EQ(s8.GetPixel(2, 0), 0x001F);
    EXPECT_EQ(s8.GetPixel(0, 1), 0xF81F);
    EXPECT_EQ(s8.GetPixel(1, 1), Rgb565(0x80, 0x80, 0x80));
    EXPECT_EQ(s8.GetPixel(0, 2), 0x1111); // below the picture: untouched

    // 24 bits: B, G, R bytes; rows padded to 4 bytes; clipped to the surface.
    const uint8_t rgb[] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                           0x10, 0x20, 0x30, 0x00, 0x00, 0x00, 0, 0};
    // One pixel wide for a picture of two, so the second column has to be dropped without an
    // error.
    Surface s24(1, 2);
    ASSERT_EQ(s24.DrawDib(rgb, 8, 2, 2, 24, nullptr), DD_OK);
    EXPECT_EQ(s24.GetPixel(0, 0), 0xF800);
    EXPECT_EQ(s24.GetPixel(0, 1), Rgb565(0x30, 0x20, 0x10));

    // Neither a depth of 16 bits nor an 8-bit picture without a palette is accepted.
    EXPECT_EQ(s24.DrawDib(rgb, 8, 2, 2, 16, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(s24.DrawDib(indexed, 4, 3, 2, 8, nullptr), DDERR_INVALIDPARAMS);
}

// Every width from 1 to 13 (the conversion goes four pixels at a time, then
// one by one), every channel value, rows given top-down and bottom-up.
TEST(Surface, EveryPixelOfA24BitPictureConvertsAlikeInEitherRowOrder) {
    std::mt19937 rng(11);
    for (int32_t w = 1; w <= 13; ++w) {
        // Rounds the row up to a multiple of 4 bytes: a width of 5 needs 15 and gets 16, a width
        // of 4 needs exactly 12.
        const int32_t h = 3, stride = (3 * w + 3) & ~3;
        std::vector<uint8_t> rows(size_t(stride) * h);
        // The padding is random too, so a conversion that read it as pixels would not match.
        for (uint8_t& b : rows)
            b = uint8_t(rng());
        Surface expected(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = rows.data() + y * stride + 3 * x;
                expected.Pixels()[y * w + x] = Rgb565(p[2], p[1], p[0]);
            }
        Surface down(w, h), up(w, h);
        ASSERT_EQ(down.DrawDib(rows.data(), stride, w, h, 24, nullptr), DD_OK);
        EXPECT_EQ(Contents(down), Contents(expected)) << "width " << w;
        // The same rows stored the other way round, given by their top row.
        std::vector<uint8_t> flipped(rows.size());
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(rows.begin() + y * stride, stride, flipped.begin() + (h - 1 - y) * stride);
        // A negative stride walks back through memory from the top row, which is stored last. For
        // a width of 5 the rows are read at offsets 32, 16 and 0.
        ASSERT_EQ(up.DrawDib(flipped.data() + (h - 1) * stride, -stride, w, h, 24, nullptr), DD_OK);
        EXPECT_EQ(Contents(up), Contents(expected)) << "width " << w << ", bottom-up";
    }
    const uint8_t row[3] = {};
    Surface s(2, 1);
    EXPECT_EQ(s.DrawDib(row, -2, 1, 1, 24, nullptr), DDERR_INVALIDPARAMS); // shorter than a row
}

// Unlike the copies above, this one clips and returns DD_OK even when nothing is left to draw.
// Clipping one side must shift the other: at x = -2, y = -1 the target's corner shows source pixel
// (2, 1), and with a source start of (-1, -3) the source's first pixel lands at (1, 3).
TEST(Surface, WindowSystemOrCopyClipsBothSides) {
    Surface src = Pattern(4, 4, [](int x, int y) { return uint16_t(1 + x + 4 * y); });
    struct Case {
        int32_t x, y, w, h, sx, sy;
        const char* what;
    } cases[] = {
        {0, 0, 4, 4, 0, 0, "whole"},
        {-2, -1, 4, 4, 0, 0, "off the top left"},
        {4, 3, 4, 4, 0, 0, "off the bottom right"},
        {1, 1, 6, 6, 2, 2, "source runs out"},
        {0, 0, 4, 4, -1, -3, "source before the start"},
        {2, 2, 0, 3, 0, 0, "no width"},
        {9, 0, 4, 4, 0, 0, "wholly off"},
    };
    for (const Case& c : cases) {
        // A new surface is black, so after the OR each pixel holds either the plain source value
        // or 0.
        Surface dst(6, 5);
        ASSERT_EQ(dst.BitBltOr(c.x, c.y, c.w, c.h, src, c.sx, c.sy), DD_OK) << c.what;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const int i = x - c.x, j = y - c.y, sx = c.sx + i, sy = c.sy + j;
                // Works out for each target pixel whether it lies inside the requested size and
                // its source inside the 4 x 4 picture; only then may it have changed.
                const bool in = i >= 0 && j >= 0 && i < c.w && j < c.h && sx >= 0 && sy >= 0 &&
                                sx < 4 && sy < 4;
                EXPECT_EQ(dst.GetPixel(x, y), in ? src.GetPixel(sx, sy) : 0)
                    << c.what << " at " << x << "," << y;
            }
    }
}

} // namespace
