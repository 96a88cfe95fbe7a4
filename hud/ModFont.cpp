#include "hud/ModFont.h"

#include "assets/LibFile.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "shell/Form1.h"
#include "shell/ModMisc.h"
#include "world/ModPlayer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <unordered_map>

int32_t fontSprite;

namespace {
constexpr int32_t Cell = 16;
constexpr int32_t BandHeight = 32;
constexpr Rect Blank{0, 0, 1, 1}; // one pixel of the key colour

// The cells of the two styles in use, each cut once from the font picture
// into a keyed picture of its own: a glyph is then copied whole, like any
// small sprite, instead of picked out of the wide sheet on every frame. They
// are cut again whenever the font picture is another or has changed.
constexpr int32_t CutStyles = 2;
struct CutCell {
    bool cut = false;
    std::unique_ptr<Surface> picture; // null: the cell does not lie on the sheet
};
std::array<CutCell, CutStyles * 256> cutCells;
const Surface* cutFrom = nullptr;
uint64_t cutStamp = 0;

const Surface* CellOf(const Surface& font, unsigned char c, int32_t style) {
    CutCell& cell = cutCells[size_t(style) * 256 + c];
    if (!cell.cut) {
        cell.cut = true;
        const Rect r = GetGlyphRect(char(c), style);
        if (r.left >= 0 && r.top >= 0 && r.right <= font.Width() && r.bottom <= font.Height()) {
            cell.picture = std::make_unique<Surface>(r.right - r.left, r.bottom - r.top);
            cell.picture->BltFast(0, 0, font, r, DDBLTFAST_NOCOLORKEY);
            if (font.HasColorKey()) cell.picture->SetColorKey(font.ColorKey());
        }
    }
    return cell.picture.get();
}

// Whole lines of text, each drawn once into a keyed picture of its own from
// the cells above, with the key colour wherever no cell draws: a line that
// lies wholly on the back buffer is then one copy instead of one a character.
// The HUD and a taunt repeat the same lines frame after frame.
constexpr size_t MaxLines = 64;
std::unordered_map<std::string, std::unique_ptr<Surface>> lines;
// Counts every emptying of `lines`: a line picture kept by its pointer is
// still there while the count is the one it was taken at.
uint64_t linesEmptied = 0;
// The line the last DrawText copied whole, or null when it went cell by cell.
const Surface* lastLine = nullptr;

const Surface* LineOf(const Surface& font, const std::string& text, int32_t style) {
    std::string name(1, char(style));
    name += text;
    auto it = lines.find(name);
    if (it != lines.end()) return it->second.get();
    if (lines.size() >= MaxLines) {
        lines.clear();
        ++linesEmptied;
    }
    auto line = std::make_unique<Surface>(Cell * int32_t(text.size()), Cell);
    line->ColorFill(nullptr, font.ColorKey());
    int32_t cx = 0;
    for (char c : text) {
        if (const Surface* cell = CellOf(font, static_cast<unsigned char>(c), style))
            line->BltFast(cx, 0, *cell, Rect{0, 0, cell->Width(), cell->Height()},
                          DDBLTFAST_SRCCOLORKEY);
        cx += Cell;
    }
    line->SetColorKey(font.ColorKey());
    return lines.emplace(std::move(name), std::move(line)).first->second.get();
}

// What was cut from another font picture, or from this one before it
// changed, is thrown away.
void ForgetCutsUnlessOf(const Surface& font) {
    if (&font == cutFrom && font.Stamp() == cutStamp) return;
    for (CutCell& cell : cutCells)
        cell = CutCell{};
    lines.clear();
    ++linesEmptied;
    cutFrom = &font;
    cutStamp = font.Stamp();
}

// The font's picture, the cells and lines cut from another one forgotten;
// null before the font is loaded or without a back buffer.
const Surface* TextFont() {
    if (fontSprite < 0 || fontSprite > lastSprite || !backBuffer) return nullptr;
    const Surface* font = spriteTable[fontSprite].surface.get();
    if (font) ForgetCutsUnlessOf(*font);
    return font;
}

} // namespace

void LoadFont() {
    LibFile own;
    LibFile* const opened = GameLibrary(own);
    LibFile& lib = opened ? *opened : own;
    ReportMissingEntry(lib, "fonte.bmp");
    // Keyed from its own corner pixel, and never drawn by BlitSprite.
    fontSprite = lib.CreateSpriteFromLibrary("fonte.bmp", true, false, 0, true);
}

Rect GetGlyphRect(char c, int32_t style) {
    int code = static_cast<unsigned char>(c);
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    int32_t left, top;
    if (code >= 'A' && code <= 'Z') {
        left = Cell * (code - 'A');
        top = 0;
    } else if (code >= '0' && code <= '9') {
        left = Cell * (code - '0');
        top = Cell;
    } else {
        switch (code) {
        case '?':
            left = 160;
            break;
        case '!':
            left = 176;
            break;
        case '.':
            left = 192;
            break;
        case '_':
            left = 208;
            break;
        case ',':
            left = 224;
            break;
        case ':':
            left = 240;
            break;
        default:
            return Blank; // space, and every character without a cell
        }
        top = Cell;
    }
    top += BandHeight * style;
    return Rect{left, top, left + Cell, top + Cell};
}

void DrawText(int16_t x, int16_t y, const std::string& text, bool centred, int32_t style) {
    const int32_t n = static_cast<int32_t>(text.size());
    if (centred) x = static_cast<int16_t>((screenWidth - Cell * n) / 2);
    const Surface* font = TextFont();
    int32_t cx = x;
    lastLine = nullptr;
    const bool cutStyle = style >= 0 && style < CutStyles;
    if (font && cutStyle && font->HasColorKey() && n > 0 && x >= 0 && y >= 0 &&
        x + Cell * n <= backBuffer->Width() && y + Cell <= backBuffer->Height()) {
        if (drawLog)
            for (int32_t i = 0; i < n; ++i)
                drawLog->push_back({DrawCall::Glyph,
                                    style * 256 + static_cast<unsigned char>(text[size_t(i)]),
                                    static_cast<int16_t>(x + Cell * i), y});
        const Surface* line = LineOf(*font, text, style);
        lastLine = line;
        backBuffer->BltFast(x, y, *line, Rect{0, 0, line->Width(), line->Height()},
                            DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DONOTWAIT);
        return;
    }
    for (char c : text) {
        if (drawLog)
            drawLog->push_back({DrawCall::Glyph, style * 256 + static_cast<unsigned char>(c),
                                static_cast<int16_t>(cx), y});
        // The fast copy places a whole cell or nothing: a cell that would cross
        // an edge of the back buffer is simply missing.
        if (font && cutStyle) {
            if (const Surface* cell = CellOf(*font, static_cast<unsigned char>(c), style))
                backBuffer->BltFast(cx, y, *cell, Rect{0, 0, cell->Width(), cell->Height()},
                                    DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DONOTWAIT);
        } else if (font) {
            backBuffer->BltFast(cx, y, *font, GetGlyphRect(c, style),
                                DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DONOTWAIT);
        }
        cx += Cell;
    }
}

std::string FormatNumber(int32_t value, int digits) {
    // At least `digits` digits, zeros in front, the sign before them (the HUD
    // formats three a frame: no printf).
    char buffer[24];
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    const int n = int(end - buffer);
    std::string out;
    out.reserve(size_t(std::max(digits, n)) + 1);
    if (value < 0) out += '-';
    if (n < digits) out.append(size_t(digits - n), '0');
    out.append(buffer, size_t(n));
    return out;
}

namespace {

// A line of the HUD as last drawn: the number it showed and its picture.
struct HudLine {
    int32_t value = 0;
    const Surface* line = nullptr;
    uint64_t emptied = 0; // linesEmptied when it was taken
};

// "LABEL" and `value` at (x, 10). A number the same as last time is the same
// line picture again, copied without making the text and looking it up.
void DrawHudLine(HudLine& last, int16_t x, const char* label, int32_t value, int digits) {
    constexpr int16_t y = 10;
    // A logged frame goes glyph by glyph through DrawText, which logs them.
    const Surface* font = drawLog ? nullptr : TextFont();
    if (font && last.line && last.value == value && last.emptied == linesEmptied &&
        x + last.line->Width() <= backBuffer->Width() &&
        y + last.line->Height() <= backBuffer->Height()) {
        backBuffer->BltFast(x, y, *last.line, Rect{0, 0, last.line->Width(), last.line->Height()},
                            DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DONOTWAIT);
        return;
    }
    DrawText(x, y, label + FormatNumber(value, digits), false, 0);
    last = HudLine{value, lastLine, linesEmptied};
}

HudLine hudStage, hudScore, hudBest;

} // namespace

void DrawHud() {
    DrawHudLine(hudStage, 14, "STAGE:", stage, 2);
    DrawHudLine(hudScore, 182, "SCORE:", score, 8);
    DrawHudLine(hudBest, 446, "HI:", highScores[0].score, 8);
}
