// The bitmap font: glyph cells, drawing, centring, cells at the screen's
// edges, and the HUD's fields.
#include "platform/DisplayFixture.h"

#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "shell/Form1.h"
#include "world/ModPlayer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string Signs = "0123456789?!._,:";

// Every cell of the test font is one flat colour that names its band row,
// cell and style, so a drawn text can be read back from the back buffer.
uint16_t CellColour(int style, int row, int cell) {
    return uint16_t(0x0800 * (row + 1) | (style << 6) | (cell + 1));
}

class FontTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        fontSprite = AddSprite(
            416, 64,
            [](int x, int y) {
                if (x == 0 && y == 0) return uint16_t(0); // the key pixel
                const int style = y / 32, row = (y % 32) / 16, cell = x / 16;
                if (row == 1 && cell >= int(Signs.size())) return uint16_t(0);
                return CellColour(style, row, cell);
            },
            true, 0, false);
    }

    // Reads n cells back, 16 pixels apart from (x, y): the character whose
    // colour fills each cell, ' ' for an empty cell, '#' for anything else.
    static std::string ReadText(int x, int y, int n, int style = 0) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            const int cx = x + 16 * i;
            const uint16_t v = backBuffer->GetPixel(cx + 1, y + 1);
            // The whole cell must be there, not just one pixel of it.
            const bool whole = backBuffer->GetPixel(cx + 15, y + 15) == v &&
                               backBuffer->GetPixel(cx + 1, y + 15) == v;
            char c = v == 0 ? ' ' : '#';
            for (int k = 0; k < int(Letters.size()); ++k)
                if (v == CellColour(style, 0, k)) c = Letters[k];
            for (int k = 0; k < int(Signs.size()); ++k)
                if (v == CellColour(style, 1, k)) c = Signs[k];
            text += whole ? c : '#';
        }
        return text;
    }
    static bool EmptyRows(int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 640; ++x)
                if (backBuffer->GetPixel(x, y) != 0) return false;
        return true;
    }
};

TEST(GlyphRect, CellsOfEveryGroup) {
    struct Case {
        char c;
        int32_t style;
        Rect want;
    };
    const Case cases[] = {
        {'A', 0, {0, 0, 16, 16}},      {'Z', 0, {400, 0, 416, 16}},  {'m', 0, {192, 0, 208, 16}},
        {'0', 0, {0, 16, 16, 32}},     {'9', 1, {144, 48, 160, 64}}, {'?', 0, {160, 16, 176, 32}},
        {'!', 0, {176, 16, 192, 32}},  {'.', 0, {192, 16, 208, 32}}, {'_', 0, {208, 16, 224, 32}},
        {',', 0, {224, 16, 240, 32}},  {':', 1, {240, 48, 256, 64}}, {'B', 1, {16, 32, 32, 48}},
        {' ', 1, {0, 0, 1, 1}},        {'\'', 0, {0, 0, 1, 1}},      {'-', 1, {0, 0, 1, 1}},
        {char(0xC3), 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Rect r = GetGlyphRect(c.c, c.style);
        EXPECT_EQ(r.left, c.want.left) << c.c;
        EXPECT_EQ(r.top, c.want.top) << c.c;
        EXPECT_EQ(r.right, c.want.right) << c.c;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.c;
    }
}

TEST_F(FontTest, DrawsCapitalsDigitsAndGapsSixteenPixelsApart) {
    DrawText(10, 20, "Az 9:-!", false, 0);
    EXPECT_EQ(ReadText(10, 20, 8), "AZ 9: ! ");
    EXPECT_TRUE(EmptyRows(0, 20));
    EXPECT_TRUE(EmptyRows(36, 480));

    DrawText(10, 100, "B2", false, 1);
    EXPECT_EQ(ReadText(10, 100, 2, 1), "B2");
}

TEST_F(FontTest, CentringIgnoresXAndMayStartLeftOfTheScreen) {
    DrawText(500, 10, "ABCD", true, 0);
    EXPECT_EQ(ReadText(288, 10, 4), "ABCD");

    DrawText(123, 50, std::string(40, 'E'), true, 0);
    EXPECT_EQ(ReadText(0, 50, 40), std::string(40, 'E'));

    // 41 cells start at x = -8: the first is missing, the rest are in place.
    DrawText(0, 100, "F" + std::string(40, 'G'), true, 0);
    EXPECT_EQ(ReadText(8, 100, 39), std::string(39, 'G'));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(backBuffer->GetPixel(x, 105), 0);
}

TEST_F(FontTest, CellsCrossingAnEdgeAreLeftOut) {
    DrawText(608, 10, "ABC", false, 0); // B ends exactly at the right edge
    EXPECT_EQ(ReadText(608, 10, 2), "AB");

    DrawText(600, 50, "ABC", false, 0); // C would cross it
    EXPECT_EQ(ReadText(600, 50, 2), "AB");
    for (int x = 632; x < 640; ++x)
        EXPECT_EQ(backBuffer->GetPixel(x, 55), 0);

    DrawText(0, 465, "AB", false, 0); // would cross the bottom
    EXPECT_TRUE(EmptyRows(465, 480));
    DrawText(0, 464, "AB", false, 0);
    EXPECT_EQ(ReadText(0, 464, 2), "AB");
}

TEST_F(FontTest, HudFields) {
    struct Case {
        int32_t stage, score, best;
        std::string stageText, scoreText, bestText;
    };
    const Case cases[] = {
        {1, 0, 0, "STAGE:01", "SCORE:00000000", "HI:00000000"},
        {7, 12345, 500, "STAGE:07", "SCORE:00012345", "HI:00000500"},
        {100, 123456789, 99999999, "STAGE:100", "SCORE:123456789", "HI:99999999"},
    };
    const int32_t savedBest = highScores[0].score;
    for (const Case& c : cases) {
        backBuffer->ColorFill(nullptr, 0);
        stage = c.stage;
        score = c.score;
        highScores[0].score = c.best;
        DrawHud();
        EXPECT_EQ(ReadText(14, 10, int(c.stageText.size())), c.stageText);
        EXPECT_EQ(ReadText(182, 10, int(c.scoreText.size())), c.scoreText);
        EXPECT_EQ(ReadText(446, 10, int(c.bestText.size())), c.bestText);
    }
    highScores[0].score = savedBest;
}

// The HUD's lines drawn again with the same numbers after the lines made for
// other text have been thrown away (there is room for 64): each is made again.
TEST_F(FontTest, HudLinesWithTheSameNumbersAfterManyOtherLines) {
    const int32_t savedBest = highScores[0].score;
    stage = 3;
    score = 4321;
    highScores[0].score = 98765;
    DrawHud();
    for (int i = 0; i < 100; ++i)
        DrawText(0, 200, "SCORE:" + FormatNumber(i, 8), false, 0);
    backBuffer->ColorFill(nullptr, 0);
    DrawHud();
    EXPECT_EQ(ReadText(14, 10, 8), "STAGE:03");
    EXPECT_EQ(ReadText(182, 10, 14), "SCORE:00004321");
    EXPECT_EQ(ReadText(446, 10, 11), "HI:00098765");
    highScores[0].score = savedBest;
}

} // namespace
