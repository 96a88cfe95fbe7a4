// DrawText draws what copying each character's cell from the font picture,
// one by one, draws: lines at every edge and inside, both styles, characters
// without a cell, the same line again, more lines than are kept, and a font
// picture that changes between two lines.
#include "hud/ModFont.h"
#include "platform/DirectDraw.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint16_t Key = Rgb565(255, 0, 255);

class TextCopies : public testing::Test {
  protected:
    Surface* font = nullptr;

    void SetUp() override {
        InitWindowed(640, 480);
        Sprite s{};
        s.surface = CreateSurface(416, 64);
        s.rect = Rect{0, 0, 416, 64};
        s.colorKeyed = 1;
        s.visible = 0;
        s.width = 416;
        s.height = 64;
        font = s.surface.get();
        Paint(1);
        spriteTable.push_back(std::move(s));
        fontSprite = ++lastSprite;
    }
    void TearDown() override { CloseDisplay(); }

    // Strokes of many colours with holes of the key; the corner is the key.
    void Paint(uint32_t seed) {
        std::mt19937 rng(seed);
        uint16_t* p = font->Pixels();
        for (int i = 0; i < 416 * 64; ++i)
            p[i] = rng() % 3 == 0 ? Key : uint16_t(rng() & 0xFFDF);
        p[0] = Key;
        font->SetColorKey(Key);
    }

    static std::vector<uint16_t> Screen() {
        const Surface& b = *backBuffer;
        return std::vector<uint16_t>(b.Pixels(), b.Pixels() + size_t(b.Pitch()) * b.Height());
    }

    // The text as the cells copied one by one from the font picture draw it.
    void Expected(int16_t x, int16_t y, const std::string& text, bool centred, int32_t style) {
        int32_t cx = centred ? (640 - 16 * int32_t(text.size())) / 2 : x;
        for (char c : text) {
            backBuffer->BltFast(cx, y, *font, GetGlyphRect(c, style),
                                DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DONOTWAIT);
            cx += 16;
        }
    }

    void Check(int16_t x, int16_t y, const std::string& text, bool centred, int32_t style) {
        backBuffer->ColorFill(nullptr, Rgb565(0, 0, 96));
        Expected(x, y, text, centred, style);
        const std::vector<uint16_t> want = Screen();
        backBuffer->ColorFill(nullptr, Rgb565(0, 0, 96));
        DrawText(x, y, text, centred, style);
        EXPECT_EQ(Screen(), want) << "'" << text << "' at " << x << ", " << y << " style " << style
                                  << (centred ? " centred" : "");
    }
};

TEST_F(TextCopies, LinesDrawAsTheirCellsOneByOne) {
    struct Case {
        int16_t x, y;
        const char* text;
        bool centred;
        int32_t style;
    } cases[] = {
        {14, 10, "STAGE:07", false, 0},
        {182, 10, "SCORE:00001234", false, 0},
        {446, 10, "HI:00005000", false, 0},
        {0, 150, "Can you say G A M E  O V E R?", true, 0},
        {56, 200, "Name", false, 1},
        {296, 232, "it's a - test, #1!", false, 1},
        {0, 0, "A", false, 0},
        {624, 464, "Z", false, 0},
        {-5, 40, "LEFT EDGE", false, 0},
        {600, 40, "RIGHT EDGE", false, 0},
        {610, 60, "AB", false, 0}, // the last cell a few pixels over the edge
        {100, -3, "TOP EDGE", false, 0},
        {100, 470, "BOTTOM EDGE", false, 1},
        {0, 300, "A LINE OF FORTY-FIVE CHARACTERS IS TOO WIDE!!", true, 0},
        {0, 300, "", true, 0},
        {10, 100, "   ", false, 0},
        {10, 100, "ODD STYLE", false, 2},
    };
    for (const Case& c : cases)
        for (int again = 0; again < 2; ++again) // the second time from what was kept
            Check(c.x, c.y, c.text, c.centred, c.style);
}

TEST_F(TextCopies, ManyLinesAndAChangedFont) {
    for (int i = 0; i < 150; ++i)
        Check(20, int16_t(i % 29 * 16), "LINE " + std::to_string(i), false, i % 2);
    Check(14, 10, "STAGE:07", false, 0);
    Paint(2); // the same picture, other pixels
    Check(14, 10, "STAGE:07", false, 0);
    Check(182, 10, "SCORE:00001234", false, 1);
}

} // namespace
