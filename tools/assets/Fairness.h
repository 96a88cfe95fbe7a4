// How fair the hits look: for every pair of things the game tests against each
// other, over every relative position at which their boxes overlap (and so
// the game counts a hit), how often no opaque pixel of one touches an opaque
// pixel of the other, and the widest gap between them then.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace art {

// The pixels of a picture that the player sees as the thing itself, at
// (x0, y0) from the corner of its box.
struct Mask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint8_t> on;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[y * w + x]; }
};

// A picture as the display holds it (5-6-5 pixels). A keyed picture shows
// every pixel but the key; a glow, drawn by the additive blend, shows where
// its light stands out from the dark background (a quarter of full
// brightness in its brightest channel).
Mask MaskOf(int w, int h, const std::vector<uint16_t>& pixels, bool glow);
// The masks of the generated pictures, by entry name, as the game sees them.
struct Picture;
std::map<std::string, Mask> MasksOf(const std::vector<Picture>& pictures);

// One look of one side: pictures drawn at offsets from its box's corner.
struct Drawn {
    std::string picture;
    int dx = 0, dy = 0;
};
using Look = std::vector<Drawn>;

struct Figure {
    int64_t positions = 0; // relative positions at which the boxes overlap
    int64_t apart = 0;     // of those, the ones where no opaque pixels touch
    int widestGap = 0;     // pixels of background between them, at worst
    double Share() const { return positions ? double(apart) / double(positions) : 0; }
};

// How far the first box moves against the second between two of the game's
// tests of the pair.
struct Step {
    int dx = 0, dy = 0;
};

// Two masks whose boxes are aw x ah and bw x bh: every position of the
// first's box overlapping the second's. Pixels touch when they are the same
// or neighbours (diagonals included); a gap is the number of background
// pixels between the nearest opaque pixels along a row, column or diagonal.
// With `caughtAfter`, only the positions at which a hit is caught count: the
// boxes overlap there, and one of the steps back they did not.
Figure Measure(const Mask& a, int aw, int ah, const Mask& b, int bw, int bh,
               const std::vector<Step>& caughtAfter = {});

struct PairFigure {
    std::string pair;
    // The worst look of either side, first with every picture at its box,
    // then where the frame that shows the hit draws it (the player's shot
    // before its last climb, a falling meteor after its last fall), then
    // drawn so but only at the positions where the game catches the hit: the
    // first frame the boxes overlap.
    Figure atBoxes, hitFrame, caught;
};

// Every pair the game tests for a hit, measured on `pictures` (by entry
// name), with the boxes the game tests.
std::vector<PairFigure> Fairness(const std::map<std::string, Mask>& pictures);
// The table printed by zorvane-assets --fairness.
std::string FairnessTable(const std::vector<PairFigure>& figures);

} // namespace art
