// A headless playfield with a plain background and a font whose style-0
// cells are one colour and style-1 cells another, so a test can tell from
// the presented frame what text was drawn where and in which style.
#pragma once

#include "platform/host/headless/present.h"
#include "platform/host/headless/trace.h"
#include "world/WaveFixture.h"

#include <string>
#include <vector>

class ScreenTest : public WaveTest {
  protected:
    static constexpr uint16_t Bg = Rgb565(0, 0, 96);
    static constexpr uint16_t Ink0 = Rgb565(255, 255, 0);
    static constexpr uint16_t Ink1 = Rgb565(0, 255, 255);
    static constexpr uint16_t Key = Rgb565(255, 0, 255);

    void SetUp() override {
        WaveTest::SetUp();
        backgroundSprite = AddSprite(640, 480, Bg);
        fontSprite = AddFont();
        headless::KeepTrace(true);
    }

    // 16 x 16 cells: rows 0..31 style 0, rows 32..63 style 1; the top-left
    // pixel (the space's cell) is the key colour, as in the real font.
    static int32_t AddFont() {
        const int32_t id = AddSprite(416, 96, Key);
        Surface& s = *spriteTable[size_t(id)].surface;
        Rect band0{0, 0, 416, 32}, band1{0, 32, 416, 64}, corner{0, 0, 1, 1};
        s.ColorFill(&band0, Ink0);
        s.ColorFill(&band1, Ink1);
        s.ColorFill(&corner, Key);
        s.SetColorKey(Key);
        spriteTable[size_t(id)].colorKeyed = 1;
        spriteTable[size_t(id)].visible = 0;
        return id;
    }

    static uint16_t Pixel(int x, int y) { return headless::LastFrame()[size_t(y) * 640 + x]; }
    // The colour in the middle of the text cell whose top-left corner is (x, y).
    static uint16_t Cell(int x, int y) { return Pixel(x + 8, y + 8); }

    // The value of " key=" in a trace line ("" when absent).
    static std::string Field(const std::string& line, const std::string& key) {
        const std::string tag = " " + key + "=";
        const size_t at = line.find(tag);
        if (at == std::string::npos) return "";
        const size_t from = at + tag.size();
        return line.substr(from, line.find(' ', from) - from);
    }
    static std::vector<std::string> Lines(const std::string& scene) {
        std::vector<std::string> out;
        for (const std::string& line : headless::TraceLines())
            if (Field(line, "scene") == scene) out.push_back(line);
        return out;
    }
};
