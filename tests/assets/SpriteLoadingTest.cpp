// Bitmap entries decoded into sprites.
#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "platform/DirectDraw.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace fixtures;

namespace {

// Checks how bitmap entries of an archive become sprites in the display's 16-bit format: their
// pixels, colour key and ids, and what happens with a missing, unsupported or damaged picture.
// Each test builds an archive in a temporary folder, loads from it through LibFile, then reads
// back spriteTable, a surface or the recorded message boxes. That state is shared, so SetUp resets
// the headless host before it opens the display, and the tests that loop over bad pictures repeat
// both steps. The last tests cover which file an open LibFile reads from, and decoding ahead.
constexpr uint16_t Magenta = Rgb565(255, 0, 255);

class SpriteLoading : public testing::Test {
  protected:
    TempDir dir;
    std::string archive = dir / "data.lib";

    void SetUp() override {
        headless::Reset();
        InitWindowed(640, 480);
    }
    void TearDown() override { CloseDisplay(); }

    // Adds to whatever archive is already there, so a test that builds more than once removes the
    // file first. The map hands over its entries in name order, not as the caller lists them:
    // bad.bmp goes in before next.bmp, and deep.bmp before small.bmp.
    void Build(const std::map<std::string, Bytes>& entries) {
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        for (const auto& [name, bytes] : entries) {
            WriteFile(dir / name, bytes);
            ASSERT_TRUE(lib.AddFile(dir / name));
        }
    }

    // Row by row from the top, so pixel (x, y) is found at y * width + x.
    static std::vector<uint16_t> PixelsOf(const Sprite& s) {
        std::vector<uint16_t> out;
        for (int32_t y = 0; y < s.surface->Height(); ++y)
            for (int32_t x = 0; x < s.surface->Width(); ++x)
                out.push_back(s.surface->GetPixel(x, y));
        return out;
    }
};

// 5 x 2 pictures: rows whose width does not fill their stride, stored
// bottom-up, so a wrong stride or a missed flip shows in the pixels.
TEST_F(SpriteLoading, PicturesArriveTopDownInTheDisplayFormat) {
    Bitmap rgb;
    rgb.width = 5;
    rgb.height = 2;
    rgb.bits = 24;
    // Rows are listed top first, each pixel as blue, green, red: 0, 0, 255 is red, and 8, 16, 24
    // is expected as Rgb565(24, 16, 8). A row is 15 bytes, which the format pads to 16.
    rgb.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0},
                {8, 16, 24, 255, 0, 255, 0, 255, 255, 1, 2, 3, 128, 128, 128}};
    const std::vector<uint16_t> rgbExpected = {
        Rgb565(255, 0, 0), Rgb565(0, 255, 0),    Rgb565(0, 0, 255),   Rgb565(255, 255, 255),
        Rgb565(0, 0, 0),   Rgb565(24, 16, 8),    Rgb565(255, 0, 255), Rgb565(255, 255, 0),
        Rgb565(3, 2, 1),   Rgb565(128, 128, 128)};

    Bitmap indexed;
    indexed.width = 5;
    indexed.height = 2;
    indexed.bits = 8;
    indexed.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456};
    indexed.palette.resize(256, 0);
    // The second row uses this last of the 256 colours, so a table read only in part would show.
    // Here a row of 5 bytes is padded to 8.
    indexed.palette[255] = 0xFF00FF;
    indexed.rows = {{1, 2, 3, 4, 5}, {255, 0, 5, 1, 1}};
    const std::vector<uint16_t> indexedExpected = {
        Rgb565(255, 0, 0),        Rgb565(0, 255, 0),   Rgb565(0, 0, 255), Rgb565(255, 255, 255),
        Rgb565(0x12, 0x34, 0x56), Rgb565(255, 0, 255), Rgb565(0, 0, 0),   Rgb565(0x12, 0x34, 0x56),
        Rgb565(255, 0, 0),        Rgb565(255, 0, 0)};

    Build({{"rgb.bmp", rgb.Encode()}, {"indexed.bmp", indexed.Encode()}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    // After the name come Mask, whether the sprite is visible, a key colour, and whether the key
    // is taken from the top left pixel instead of that colour.
    const int32_t a = lib.CreateSpriteFromLibrary("rgb.bmp", false, true, 0, false);
    const int32_t b = lib.CreateSpriteFromLibrary("indexed.bmp", false, true, 0, false);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    for (int32_t id : {a, b}) {
        const Sprite& s = spriteTable[id];
        ASSERT_TRUE(s.surface);
        EXPECT_EQ(s.surface->Width(), 5);
        EXPECT_EQ(s.surface->Height(), 2);
        EXPECT_EQ(s.width, 5);
        EXPECT_EQ(s.height, 2);
        EXPECT_EQ(s.rect.right, 5);
        EXPECT_EQ(s.rect.bottom, 2);
        EXPECT_EQ(s.rect.left, 0);
        EXPECT_EQ(s.rect.top, 0);
        EXPECT_EQ(s.visible, 1);
        EXPECT_EQ(s.colorKeyed, 0);
        EXPECT_FALSE(s.surface->HasColorKey());
    }
    EXPECT_EQ(PixelsOf(spriteTable[a]), rgbExpected);
    EXPECT_EQ(PixelsOf(spriteTable[b]), indexedExpected);
}

TEST_F(SpriteLoading, TheKeyFromTheTopLeftPixelLeavesMagentaTransparent) {
    // A magenta frame around a white centre.
    Bitmap framed = SolidBitmap(4, 3, 255, 0, 255);
    framed.rows[1] = {255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 255};
    Build({{"framed.bmp", framed.Encode()}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    // With the last flag set the key has to come from the pixel; 0x1234 is passed to show that the
    // given colour is then ignored.
    const int32_t id = lib.CreateSpriteFromLibrary("framed.bmp", true, true, 0x1234, true);
    const Sprite& s = spriteTable[id];
    EXPECT_EQ(s.colorKeyed, 1);
    ASSERT_TRUE(s.surface->HasColorKey());
    EXPECT_EQ(s.surface->ColorKey(), Magenta);

    // The background is neither magenta nor white, so a frame pixel that was drawn and a centre
    // pixel that was not would both show.
    const uint16_t background = Rgb565(0, 0, 128);
    backBuffer->ColorFill(nullptr, background);
    BlitSprite(id, 10, 20, false, false);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const bool centre = y == 1 && (x == 1 || x == 2);
            EXPECT_EQ(backBuffer->GetPixel(10 + x, 20 + y),
                      centre ? Rgb565(255, 255, 255) : background)
                << x << "," << y;
        }
}

TEST_F(SpriteLoading, TheMaskFlagsDecideTheKey) {
    Build({{"red.bmp", SolidBitmap(2, 2, 255, 0, 0).Encode()}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    // Without Mask no key is set, whatever the colour or the pixel says.
    const int32_t plain = lib.CreateSpriteFromLibrary("red.bmp", false, true, Magenta, true);
    EXPECT_EQ(spriteTable[plain].colorKeyed, 0);
    EXPECT_FALSE(spriteTable[plain].surface->HasColorKey());
    // With Mask but not from the pixel, the given colour is the key.
    const int32_t given = lib.CreateSpriteFromLibrary("red.bmp", true, false, 0x0841, false);
    EXPECT_EQ(spriteTable[given].colorKeyed, 1);
    EXPECT_EQ(spriteTable[given].visible, 0);
    ASSERT_TRUE(spriteTable[given].surface->HasColorKey());
    // The picture's own pixels are 0xF800, so this key can only have come from the argument.
    EXPECT_EQ(spriteTable[given].surface->ColorKey(), 0x0841);
}

TEST_F(SpriteLoading, IdsFollowLoadOrderAndAMissingNameStillTakesARecord) {
    Build({{"a.bmp", SolidBitmap(1, 1, 1, 2, 3).Encode()},
           {"b.bmp", SolidBitmap(2, 1, 1, 2, 3).Encode()}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_EQ(lib.CreateSpriteFromLibrary("a.bmp", false, true, 0, false), 0);
    EXPECT_EQ(lib.CreateSpriteFromLibrary("b.bmp", false, true, 0, false), 1);
    // The 0 returned is also the id of a.bmp, so the return value alone does not tell a miss.
    // Unlike a missing sound, a missing picture uses up a number: record 2 stays without a surface
    // and the next picture gets 3.
    EXPECT_EQ(lib.CreateSpriteFromLibrary("missing.bmp", true, true, 0, true), 0);
    EXPECT_EQ(lastSprite, 2);
    ASSERT_EQ(spriteTable.size(), 3u);
    EXPECT_FALSE(spriteTable[2].surface);
    EXPECT_EQ(spriteTable[2].visible, 0);
    EXPECT_EQ(lib.CreateSpriteFromLibrary("A.BMP", false, true, 0, false), 3);
    EXPECT_EQ(spriteTable[1].width, 2);
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(SpriteLoading, SixteenAndThirtyTwoBitPicturesAreUnsupported) {
    for (uint16_t bits : {16, 32}) {
        SCOPED_TRACE(bits);
        headless::Reset();
        InitWindowed(640, 480);
        std::filesystem::remove(archive);
        Bitmap deep = SolidBitmap(3, 3, 0, 0, 0);
        deep.bits = bits;
        Build({{"small.bmp", SolidBitmap(2, 1, 9, 9, 9).Encode()}, {"deep.bmp", deep.Encode()}});
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        // Build goes by name, so small.bmp stands after deep.bmp in the archive. What counts as
        // the picture before is the one this object decoded last, not the neighbouring entry.
        lib.CreateSpriteFromLibrary("small.bmp", false, true, 0, false);
        // The message, then a sprite of the picture decoded before.
        const int32_t id = lib.CreateSpriteFromLibrary("deep.bmp", false, true, 0, false);
        ASSERT_EQ(headless::MessageBoxes().size(), 1u);
        EXPECT_EQ(headless::MessageBoxes()[0], "Error: Image format unsupported");
        EXPECT_EQ(spriteTable[id].width, 2);
        EXPECT_EQ(spriteTable[id].height, 1);

        // An object that decoded nothing before has no picture to make.
        LibFile fresh;
        ASSERT_TRUE(fresh.Openlib(archive));
        EXPECT_THROW(fresh.CreateSpriteFromLibrary("deep.bmp", false, true, 0, false), ProcessEnd);
        // The list has run on since the reset: one message from lib, then the same one from fresh,
        // then that of the error exit.
        ASSERT_EQ(headless::MessageBoxes().size(), 3u);
        EXPECT_EQ(headless::MessageBoxes()[1], "Error: Image format unsupported");
    }
}

TEST_F(SpriteLoading, UnreadableBitmapsTakeTheErrorExit) {
    const Bitmap good = SolidBitmap(5, 3, 10, 20, 30); // stride 16, 48 bytes of pixels
    auto with = [&](auto change) {
        Bitmap b = good;
        change(b);
        return b.Encode();
    };
    Bitmap indexed;
    indexed.width = 4;
    indexed.height = 1;
    indexed.bits = 8;
    indexed.rows = {{0, 0, 0, 0}};
    const Bytes indexedBytes = indexed.Encode();
    const Bytes goodBytes = good.Encode();
    // The headers take 14 and 40 bytes, so 50 bytes end inside them, and 600 bytes of the indexed
    // picture hold only 546 of the 1024 bytes that 256 colours take. The format lets biSizeImage
    // be 0 for an uncompressed picture, but this loader is expected to refuse it.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"biSizeImage one byte short", with([](Bitmap& b) { b.sizeImage = 47; })},
        {"biSizeImage 0", with([](Bitmap& b) { b.sizeImage = 0; })},
        {"biSizeImage beyond the entry", with([](Bitmap& b) { b.sizeImage = 4000000000; })},
        {"width 0", with([](Bitmap& b) { b.width = 0; })},
        {"negative height (top-down)", with([](Bitmap& b) { b.height = -3; })},
        {"wider than 8192", with([](Bitmap& b) { b.width = 8193; })},
        {"taller than 8192", with([](Bitmap& b) { b.height = 100000; })},
        {"pixel data cut short", Bytes(goodBytes.begin(), goodBytes.end() - 1)},
        {"header cut short", Bytes(goodBytes.begin(), goodBytes.begin() + 50)},
        {"colour table cut short", Bytes(indexedBytes.begin(), indexedBytes.begin() + 600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        InitWindowed(640, 480);
        std::filesystem::remove(archive);
        // Another entry follows, so reading past this one would find bytes.
        Build({{"bad.bmp", c.bytes}, {"next.bmp", good.Encode()}});
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        try {
            lib.CreateSpriteFromLibrary("bad.bmp", true, true, 0, true);
            ADD_FAILURE() << "no error exit";
        } catch (const ProcessEnd& end) {
            EXPECT_NE(end.status, 0);
        }
        ASSERT_EQ(headless::MessageBoxes().size(), 1u);
        // A result of 0 means the message begins with this text; what follows it is left open.
        EXPECT_EQ(headless::MessageBoxes()[0].rfind("Error: -2147467259:Non-DirectX error.", 0), 0u)
            << headless::MessageBoxes()[0];
    }
}

TEST_F(SpriteLoading, Draw2DCDrawsTheEntryIntoAGivenSurface) {
    Build({{"blue.bmp", SolidBitmap(2, 2, 0, 0, 255).Encode()}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    // Larger than the picture, so that (2, 2) shows whether the drawing keeps to the 2 x 2 pixels
    // at the top left.
    Surface target(4, 4);
    lib.Draw2DC(target, "blue.bmp");
    lib.Draw2DC(target, "missing.bmp");
    EXPECT_EQ(target.GetPixel(1, 1), Rgb565(0, 0, 255));
    EXPECT_EQ(target.GetPixel(2, 2), 0);
    // Drawing into a surface takes no sprite record, not even for the missing name, so the last id
    // is still -1.
    EXPECT_EQ(lastSprite, -1);
}

// An opened archive reads its pictures from the file it opened, even once
// another file takes its name; after a rewrite of its own, from the new one.
TEST_F(SpriteLoading, AnOpenArchiveReadsFromTheFileItOpenedUntilItRewritesIt) {
    Build({{"a.bmp", SolidBitmap(2, 2, 0, 0, 255).Encode()}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    const std::string other = dir / "other.lib";
    {
        LibFile replacement;
        ASSERT_TRUE(replacement.Openlib(other));
        WriteFile(dir / "pad.bin", Pattern(100, 1)); // moves a.bmp along
        WriteFile(dir / "a.bmp", SolidBitmap(2, 2, 255, 0, 0).Encode());
        ASSERT_TRUE(replacement.AddFile(dir / "pad.bin"));
        ASSERT_TRUE(replacement.AddFile(dir / "a.bmp"));
    }
    // The path now leads to an archive where a.bmp is entry 2, behind pad.bin, while lib still has
    // the first archive's directory, with a.bmp as entry 1. Getting blue below takes both the
    // position and the pixels from the first file.
    std::filesystem::rename(other, archive);
    auto shown = [&] {
        Surface target(2, 2);
        lib.Draw2DC(target, "a.bmp");
        return target.GetPixel(1, 1);
    };
    EXPECT_EQ(shown(), Rgb565(0, 0, 255));
    // The rewrite works from the file now at the path, and reads from it after.
    WriteFile(dir / "b.bin", Pattern(7, 2));
    // The archive written here carries over the red a.bmp of the replacement, so lib's blue one is
    // gone, and lib has to take up the new positions as well as the new file.
    ASSERT_TRUE(lib.AddFile(dir / "b.bin"));
    EXPECT_EQ(shown(), Rgb565(255, 0, 0));
}

// Pictures decoded ahead on their own thread make the same sprites, in the
// same order, as pictures decoded when asked for: one the game cannot read
// still shows the picture before it, and still says so. A rewrite of the
// archive renumbers its entries, and nothing decoded before it is handed out.
TEST_F(SpriteLoading, PicturesDecodedAheadMakeTheSameSprites) {
    Bitmap deep = SolidBitmap(3, 3, 0, 0, 0);
    deep.bits = 16;
    // Pictures of many strips of rows (decoded ahead a strip at a time), every
    // pixel its own, rows padded: a 24-bit one, and an 8-bit one whose colour
    // table's reserved bytes are set.
    Bitmap tall = SolidBitmap(301, 250, 0, 0, 0);
    for (int32_t y = 0; y < tall.height; ++y)
        for (int32_t x = 0; x < tall.width; ++x) {
            // The bytes are blue, green, red, and the casts keep the low 8 bits: x 300, y 5 gives
            // red 44, green 5, blue 41. A row is 903 bytes, padded to 904.
            uint8_t* bgr = &tall.rows[size_t(y)][size_t(3 * x)];
            bgr[0] = uint8_t(x ^ y);
            bgr[1] = uint8_t(y);
            bgr[2] = uint8_t(x);
        }
    Bitmap lit;
    lit.width = 257;
    lit.height = 700;
    lit.bits = 8;
    // Colour i has red i, green 255 - i and blue 7 * i mod 256 under a top byte of 0xFF: colour 2
    // is 0xFF02FD0E.
    for (uint32_t i = 0; i < 256; ++i)
        lit.palette.push_back(0xFF000000u | i << 16 | (255 - i) << 8 | (i * 7 & 255));
    for (int32_t y = 0; y < lit.height; ++y) {
        Bytes row;
        // Each row starts 3 colours further on than the one above, so a strip put in the wrong
        // place shows: x 10, y 100 is 310, which wraps to colour 54.
        for (int32_t x = 0; x < lit.width; ++x)
            row.push_back(uint8_t(x + 3 * y));
        lit.rows.push_back(row);
    }
    Build({{"a.bmp", SolidBitmap(2, 1, 200, 10, 10).Encode()},
           {"c.bmp", SolidBitmap(3, 2, 10, 200, 10).Encode()},
           {"deep.bmp", deep.Encode()},
           {"tall.bmp", tall.Encode()},
           {"lit.bmp", lit.Encode()}});
    struct Loaded {
        std::vector<std::vector<uint16_t>> pixels;
        std::vector<std::string> boxes;
    };
    // Both runs start from a reset host, so their message lists can be compared whole. The names
    // are asked for in another order than they have in the archive (a, c, deep, lit, tall), and
    // a.bmp twice, so pictures decoded ahead must be matched to the request and not handed out in
    // turn.
    auto load = [&](bool ahead) {
        headless::Reset();
        InitWindowed(640, 480);
        LibFile lib;
        EXPECT_TRUE(lib.Openlib(archive));
        if (ahead) lib.DecodePicturesAhead();
        Loaded out;
        for (const char* name : {"a.bmp", "deep.bmp", "c.bmp", "a.bmp", "tall.bmp", "lit.bmp"}) {
            const int32_t id = lib.CreateSpriteFromLibrary(name, false, true, 0, false);
            out.pixels.push_back(PixelsOf(spriteTable[id]));
        }
        out.boxes = headless::MessageBoxes();
        return out;
    };
    const Loaded asked = load(false), decodedAhead = load(true);
    EXPECT_EQ(decodedAhead.pixels, asked.pixels);
    EXPECT_EQ(decodedAhead.boxes, asked.boxes);
    EXPECT_EQ(asked.pixels[1], asked.pixels[0]); // the unreadable one shows a.bmp

    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    lib.DecodePicturesAhead();
    lib.DeleteFile("a.bmp"); // c.bmp is entry 1 now
    const int32_t id = lib.CreateSpriteFromLibrary("c.bmp", false, true, 0, false);
    // Entry 1 was a.bmp until the delete. A picture kept under that number would come out here as
    // 2 x 1 and red instead of the 3 x 2 green of c.bmp.
    EXPECT_EQ(PixelsOf(spriteTable[id]), asked.pixels[2]);
}

} // namespace
