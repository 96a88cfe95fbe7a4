/*
 * Draws small computed pictures into the 640 x 480 back buffer and compares the pixels with a
 * result worked out in the test itself. DisplayTest opens a fresh headless display for each test,
 * its AddSprite builds a sprite from a function of column and row, and its Background returns what
 * FillBackground wrote at a point. Each expected pixel comes from turning the screen position back
 * into a sprite position, so clipping, colour key, blending and mirroring share one method.
 * FillBackground has to run before the drawing it is compared against.
 */
#include "DisplayFixture.h"

#include <vector>

namespace {

using Blitter = DisplayTest;

// Every pixel of a test sprite differs and none is black.
uint16_t Picture(int c, int r) {
    // Bit 15 keeps the value from being black, the row takes bits 9 to 14 and the column bits 0 to
    // 8, so up to 512 x 64 no two pixels are alike. Column 3 of row 2 gives 0x8000 | 0x0400 | 3 =
    // 0x8403.
    return uint16_t(0x8000 | ((r & 0x3F) << 9) | (c & 0x1FF));
}

// Plain goes through BlitSprite; the two OR paths both go through BlitSpriteBlended and differ
// only in the value of ropBlendSupported.
enum class Path { Plain, RasterOr, DeviceContextOr };

struct Placement {
    int32_t w, h;
    int16_t x, y;
    const char* what;
};

// The pairs 640 and 641, -64 and -65, and their vertical likes stand on either side of the reject
// limits. Both of a pair must leave the background as it was.
const Placement placements[] = {
    {64, 20, 100, 200, "wholly inside"},
    {64, 20, -10, 0, "cut by the left edge: columns 10.. at x = 0"},
    {64, 20, 620, 50, "cut by the right edge: the left 20 columns"},
    {30, 40, 5, -7, "cut by the top edge"},
    {30, 40, 300, 470, "cut by the bottom edge"},
    {64, 64, -20, -30, "cut at the top-left corner"},
    {64, 64, 600, 450, "cut at the bottom-right corner"},
    {640, 8, -10, 100, "screen-wide picture at x = -10: columns 10..639 to 0..629"},
    {700, 12, -10, 10, "wider than the screen: both sides cut"},
    {20, 500, 0, -10, "taller than the screen"},
    {64, 20, 640, 0, "left edge at the right border: passes the reject, draws nothing"},
    {64, 20, -64, 0, "right edge at 0: draws nothing"},
    {30, 40, 0, 480, "top edge at the bottom border"},
    {30, 40, 0, -40, "bottom edge at 0"},
    {64, 20, 641, 0, "rejected right"},
    {64, 20, -65, 0, "rejected left"},
    {30, 40, 0, -41, "rejected top"},
    {30, 40, 0, 481, "rejected bottom"},
    {64, 20, -32768, 0, "far left, no 16-bit overflow"},
    {64, 20, 32767, 32767, "far right"},
};

// Each placement on each path against the picture the rules promise: the
// sprite's pixel where it covers the screen, the background elsewhere.
TEST_F(Blitter, ClipsAtEveryEdgeOnEveryPath) {
    for (Path path : {Path::Plain, Path::RasterOr, Path::DeviceContextOr}) {
        for (const Placement& p : placements) {
            // SetUp has already opened a display, so it is closed first; every case then draws on
            // a newly opened one.
            CloseDisplay();
            InitWindowed(640, 480);
            const int32_t id = AddSprite(p.w, p.h, Picture);
            FillBackground();
            // Set after InitWindowed, so that this choice is the one in force when the sprite is
            // drawn.
            ropBlendSupported = path == Path::RasterOr;
            if (path == Path::Plain)
                BlitSprite(id, p.x, p.y, false, false);
            else
                BlitSpriteBlended(id, p.x, p.y);
            // Both loops stop at three wrong pixels, or one bad placement could report up to
            // 307200 of them.
            int wrong = 0;
            for (int y = 0; y < 480 && wrong < 3; ++y)
                for (int x = 0; x < 640 && wrong < 3; ++x) {
                    // Screen position back to sprite position: with p.x = -10, screen column 0 is
                    // sprite column 10. The sum is done in int, so x = -32768 does not overflow
                    // here.
                    const int c = x - p.x, r = y - p.y;
                    const bool covered = c >= 0 && r >= 0 && c < p.w && r < p.h;
                    uint16_t expected = Background(x, y);
                    if (covered)
                        expected = path == Path::Plain ? Picture(c, r)
                                                       : uint16_t(expected | Picture(c, r));
                    if (backBuffer->GetPixel(x, y) != expected) {
                        ++wrong;
                        ADD_FAILURE()
                            << p.what << ", path " << int(path) << ": pixel " << x << "," << y;
                    }
                }
        }
    }
}

TEST_F(Blitter, UnknownAndInvisibleSpritesDrawNothing) {
    const int32_t shown = AddSprite(8, 8, Picture);
    const int32_t hidden = AddSprite(8, 8, Picture, false, 0, false);
    FillBackground();
    for (bool rop : {true, false}) {
        ropBlendSupported = rop;
        // A sprite that is in the table but not visible, the id just past the last one, and a
        // negative id.
        for (int32_t id : {hidden, lastSprite + 1, -1}) {
            BlitSprite(id, 0, 0, false, false);
            BlitSprite(id, 0, 0, true, false);
            BlitSpriteBlended(id, 0, 0);
        }
    }
    EXPECT_EQ(backBuffer->GetPixel(0, 0), Background(0, 0));
    // The visible sprite goes to the same place, which proves that pixel (0, 0) would have changed
    // had one of the calls above drawn there.
    BlitSprite(shown, 0, 0, false, false);
    EXPECT_EQ(backBuffer->GetPixel(0, 0), Picture(0, 0));
}

TEST_F(Blitter, KeyedSpritesLeaveTheKeyColourTransparent) {
    const uint16_t magenta = 0xF81F;
    // Row 0 and column 0 are the key colour, the rest is Picture, so one sprite holds both
    // see-through and solid pixels.
    auto ring = [&](int c, int r) { return (c == 0 || r == 0) ? magenta : Picture(c, r); };
    const int32_t keyed = AddSprite(4, 3, ring, true, magenta);
    // The same pixels without a key: here magenta is a colour like the others and has to appear.
    const int32_t opaque = AddSprite(4, 3, ring, false);
    FillBackground();
    BlitSprite(keyed, 10, 10, false, false);
    BlitSprite(opaque, 20, 10, false, false);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool key = c == 0 || r == 0;
            EXPECT_EQ(backBuffer->GetPixel(10 + c, 10 + r),
                      key ? Background(10 + c, 10 + r) : Picture(c, r));
            EXPECT_EQ(backBuffer->GetPixel(20 + c, 10 + r), ring(c, r));
        }
}

// A black source pixel leaves the background as it was on both OR paths.
TEST_F(Blitter, BlendedBlackSourceKeepsTheBackground) {
    const int32_t id = AddSprite(3, 1, [](int c, int) { return uint16_t(c == 1 ? 0 : 0x0841); });
    for (bool rop : {true, false}) {
        // Filled again for each path: OR-ing the same sprite twice changes nothing, so a second
        // path that drew nothing would otherwise pass on the first one's result.
        FillBackground();
        ropBlendSupported = rop;
        BlitSpriteBlended(id, 50, 60);
        EXPECT_EQ(backBuffer->GetPixel(51, 60), Background(51, 60)) << rop;
        EXPECT_EQ(backBuffer->GetPixel(50, 60), Background(50, 60) | 0x0841) << rop;
    }
}

// Mirrored copies always honour the key and show the picture flipped whole,
// then cut by the screen edges.
TEST_F(Blitter, MirroredSpritesFlipAndKeepTheKey) {
    const uint16_t key = 0x001F;
    // Picture always has bit 15 set and can never equal 0x001F, so the centre pixel (2, 1) is the
    // only transparent one.
    auto pic = [&](int c, int r) { return c == 2 && r == 1 ? key : Picture(c, r); };
    const int32_t id = AddSprite(5, 3, pic, false, key); // colorKeyed false ...
    spriteTable[size_t(id)].surface->SetColorKey(key);   // ... but the surface has a key
    struct Case {
        bool mx, my;
        int16_t x, y;
    } cases[] = {{true, false, 30, 30}, {false, true, 30, 30},  {true, true, 30, 30},
                 {true, false, -2, 30}, {true, true, 637, 478}, {false, true, 30, -1}};
    for (const Case& m : cases) {
        FillBackground();
        BlitSprite(id, m.x, m.y, m.mx, m.my);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const int c = x - m.x, r = y - m.y;
                uint16_t expected = Background(x, y);
                if (c >= 0 && r >= 0 && c < 5 && r < 3) {
                    // Flipped across the full 5 x 3 picture before the cut: mirrored at x = -2,
                    // screen column 0 has c = 2 and reads column 2, and screen column 2 has c = 4
                    // and reads column 0.
                    const uint16_t s = pic(m.mx ? 4 - c : c, m.my ? 2 - r : r);
                    if (s != key) expected = s;
                }
                ASSERT_EQ(backBuffer->GetPixel(x, y), expected)
                    << m.mx << m.my << " at " << m.x << "," << m.y << ": pixel " << x << "," << y;
            }
    }
}

} // namespace
