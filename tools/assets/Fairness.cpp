#include "tools/assets/Fairness.h"

#include "tools/assets/Art.h"

#include <algorithm>
#include <cstdio>

namespace art {

namespace {

constexpr int kFar = 1 << 20;

// Chessboard distance to the nearest opaque pixel of a mask, over a window of
// box coordinates [x0, x0 + w) x [y0, y0 + h) that holds the mask.
struct Field {
    int x0, y0, w, h;
    std::vector<int> d;
    int At(int x, int y) const {
        x -= x0;
        y -= y0;
        return x < 0 || y < 0 || x >= w || y >= h ? kFar : d[y * w + x];
    }
};

Field DistanceField(const Mask& m, int lox, int loy, int hix, int hiy) {
    lox = std::min(lox, m.x0) - 1;
    loy = std::min(loy, m.y0) - 1;
    hix = std::max(hix, m.x0 + m.w) + 1;
    hiy = std::max(hiy, m.y0 + m.h) + 1;
    Field f{lox, loy, hix - lox, hiy - loy, {}};
    f.d.assign(static_cast<size_t>(f.w) * f.h, kFar);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.At(x, y)) f.d[(y + m.y0 - loy) * f.w + (x + m.x0 - lox)] = 0;
    // Two passes over the eight neighbours give the exact chessboard distance.
    auto relax = [&](int x, int y, int nx, int ny) {
        if (nx < 0 || ny < 0 || nx >= f.w || ny >= f.h) return;
        int& v = f.d[y * f.w + x];
        v = std::min(v, f.d[ny * f.w + nx] + 1);
    };
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            relax(x, y, x - 1, y);
            relax(x, y, x - 1, y - 1);
            relax(x, y, x, y - 1);
            relax(x, y, x + 1, y - 1);
        }
    for (int y = f.h - 1; y >= 0; --y)
        for (int x = f.w - 1; x >= 0; --x) {
            relax(x, y, x + 1, y);
            relax(x, y, x + 1, y + 1);
            relax(x, y, x, y + 1);
            relax(x, y, x - 1, y + 1);
        }
    return f;
}

struct Pixel {
    int x, y;
};

// Opaque pixels with a transparent pixel beside them, in box coordinates:
// the nearest pixels of two disjoint shapes lie on their edges, and two
// shapes that overlap have an edge pixel of one inside the other.
std::vector<Pixel> Edge(const Mask& m) {
    std::vector<Pixel> out;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.At(x, y) &&
                !(m.At(x - 1, y) && m.At(x + 1, y) && m.At(x, y - 1) && m.At(x, y + 1)))
                out.push_back({x + m.x0, y + m.y0});
    return out;
}

Mask Composite(const std::map<std::string, Mask>& pictures, const Look& look) {
    int lox = kFar, loy = kFar, hix = -kFar, hiy = -kFar;
    for (const Drawn& d : look) {
        const Mask& m = pictures.at(d.picture);
        lox = std::min(lox, d.dx + m.x0);
        loy = std::min(loy, d.dy + m.y0);
        hix = std::max(hix, d.dx + m.x0 + m.w);
        hiy = std::max(hiy, d.dy + m.y0 + m.h);
    }
    Mask out{lox, loy, hix - lox, hiy - loy, {}};
    out.on.assign(static_cast<size_t>(out.w) * out.h, 0);
    for (const Drawn& d : look) {
        const Mask& m = pictures.at(d.picture);
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
                if (m.At(x, y))
                    out.on[(y + d.dy + m.y0 - loy) * out.w + (x + d.dx + m.x0 - lox)] = 1;
    }
    return out;
}

// One side of a pair: its box, the looks it can have, and how far below its
// box it stands in the frame that shows the hit.
struct Side {
    int w, h;
    std::vector<Look> looks;
    std::vector<int> late{0};
};

struct Pair {
    std::string name;
    Side mover, target;
    // How far the mover's box can move against the target's between two
    // tests: a hit is caught at the first test that finds the boxes overlap.
    std::vector<Step> steps;
};

// The ship slides at most 8 pixels a frame at the keys' and the pad's pace
// (a mouse may jump further; the figures at the boxes count every depth).
constexpr int kShipSlide = 8;

// A projectile or a rock moving (dx, dy) a frame, each dx of `sideways`,
// against the sliding ship.
std::vector<Step> AgainstShip(const std::vector<int>& sideways, const std::vector<int>& down) {
    std::vector<Step> out;
    for (int dx : sideways)
        for (int dy : down)
            for (int slide = -kShipSlide; slide <= kShipSlide; ++slide)
                out.push_back({dx - slide, dy});
    return out;
}

std::vector<int> Span(int lo, int hi) {
    std::vector<int> out;
    for (int v = lo; v <= hi; ++v)
        out.push_back(v);
    return out;
}

std::string Rock(int series, int image) {
    return "ast" + std::to_string(series) + std::to_string(image) + ".bmp";
}

std::vector<Pair> Pairs(const std::map<std::string, Mask>& pictures) {
    Side ship{84, 63, {}};
    for (const char* p : {"player.bmp", "load01.bmp", "load02.bmp", "load03.bmp", "load04.bmp"})
        ship.looks.push_back({{p}});
    // The player's shot is drawn before it climbs its 8 pixels and is tested
    // after: in the frame that shows the hit it stands 8 pixels below its box.
    const Side shot{9, 22, {{{"shot.bmp"}}}, {8}};
    // A mine falls 2 pixels a frame, then crawls 2 a frame along the bottom.
    std::vector<Step> mine = AgainstShip({0}, {2});
    for (const Step& s : AgainstShip({-2, 2}, {0}))
        mine.push_back(s);
    std::vector<Pair> pairs = {
        {"missile / ship", {39, 53, {{{"missile.bmp"}}}}, ship, AgainstShip({0}, {6})},
        {"heavy missile / ship", {39, 71, {{{"missile2.bmp"}}}}, ship, AgainstShip({0}, {6})},
        {"homing shot / ship", {25, 24, {{{"red.bmp"}}}}, ship, AgainstShip({-1, 1}, {2})},
        {"mine / ship", {36, 35, {{{"mine-1.bmp"}}, {{"mine-2.bmp"}}}}, ship, mine},
        // On the one frame its phase has wrapped to 0 the mine's box is larger.
        {"mine, wrapped phase / ship", {39, 40, {{{"mine-1.bmp"}}}}, ship, mine},
        // The swinging shot trails two fainter images above it and swings
        // up to 8 pixels a frame.
        {"swinging shot / ship",
         {19, 21, {{{"yellow.bmp", 0, 0}, {"yellow2.bmp", 0, -4}, {"yellow3.bmp", 0, -9}}}},
         ship,
         AgainstShip(Span(-8, 8), {2})},
    };
    for (int s = 1; s <= 3; ++s) {
        // A meteor's box is its picture. It is tested where it was drawn in
        // the frame before; then it falls 4 or 5 pixels and is drawn there.
        const Mask& first = pictures.at(Rock(s, 1));
        Side falling{first.w, first.h, {}, {4, 5}};
        for (int i = 1; i <= 8; ++i)
            falling.looks.push_back({{Rock(s, i)}});
        pairs.push_back(
            {"meteor " + std::to_string(s) + " / ship", falling, ship, AgainstShip({0}, {4, 5})});
    }
    // A saucer flies up to 15 pixels across and 11 up or down a frame while
    // the shot climbs 8.
    std::vector<Step> saucer;
    for (int dx = -15; dx <= 15; ++dx)
        for (int dy = -11; dy <= 11; ++dy)
            saucer.push_back({-dx, -8 - dy});
    pairs.push_back({"shot / saucer", shot, {56, 21, {{{"alien.bmp"}}}}, saucer});
    for (int s = 1; s <= 3; ++s) {
        // The meteor a shot hits is not drawn again: it bursts where it was.
        const Mask& first = pictures.at(Rock(s, 1));
        Side rock{first.w, first.h, {}};
        for (int i = 1; i <= 8; ++i)
            rock.looks.push_back({{Rock(s, i)}});
        pairs.push_back({"shot / meteor " + std::to_string(s), shot, rock, {{0, -12}, {0, -13}}});
    }
    return pairs;
}

} // namespace

Mask MaskOf(int w, int h, const std::vector<uint16_t>& pixels, bool glow) {
    constexpr uint16_t key = (31 << 11) | 31;
    Mask m{0, 0, w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 0)};
    for (size_t i = 0; i < m.on.size(); ++i) {
        const uint16_t p = pixels[i];
        if (!glow) {
            m.on[i] = p != key;
            continue;
        }
        const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        const int brightest =
            std::max({(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)});
        m.on[i] = brightest >= 64;
    }
    return m;
}

std::map<std::string, Mask> MasksOf(const std::vector<Picture>& pictures) {
    std::map<std::string, Mask> out;
    for (const Picture& p : pictures) {
        std::vector<uint16_t> px;
        for (const Rgb8& k : Finish(p.canvas))
            px.push_back(To565(k));
        out[p.name] = MaskOf(p.canvas.w, p.canvas.h, px, p.canvas.backing == Backing::Black);
    }
    return out;
}

Figure Measure(const Mask& a, int aw, int ah, const Mask& b, int bw, int bh,
               const std::vector<Step>& caughtAfter) {
    // Positions of a's box corner relative to b's at which the boxes overlap.
    const int pxLo = -aw + 1, pxHi = bw - 1, pyLo = -ah + 1, pyHi = bh - 1;
    auto overlap = [&](int px, int py) {
        return px >= pxLo && px <= pxHi && py >= pyLo && py <= pyHi;
    };
    auto caught = [&](int px, int py) {
        if (caughtAfter.empty()) return true;
        for (const Step& s : caughtAfter)
            if (!overlap(px - s.dx, py - s.dy)) return true;
        return false;
    };
    const Field fb =
        DistanceField(b, pxLo + a.x0, pyLo + a.y0, pxHi + a.x0 + a.w, pyHi + a.y0 + a.h);
    const Field fa =
        DistanceField(a, b.x0 - pxHi, b.y0 - pyHi, b.x0 + b.w - pxLo, b.y0 + b.h - pyLo);
    const std::vector<Pixel> ea = Edge(a), eb = Edge(b);
    Figure f;
    for (int py = pyLo; py <= pyHi; ++py)
        for (int px = pxLo; px <= pxHi; ++px) {
            if (!caught(px, py)) continue;
            int d = kFar;
            for (const Pixel& p : ea) {
                d = std::min(d, fb.At(p.x + px, p.y + py));
                if (d <= 1) break;
            }
            if (d > 1)
                for (const Pixel& p : eb) {
                    d = std::min(d, fa.At(p.x - px, p.y - py));
                    if (d <= 1) break;
                }
            ++f.positions;
            if (d > 1) {
                ++f.apart;
                f.widestGap = std::max(f.widestGap, d - 1);
            }
        }
    return f;
}

// The worst look of either side; `late` draws the mover where the frame that
// shows the hit has it, `caught` counts only where the hit is caught.
static Figure Worst(const std::map<std::string, Mask>& pictures, const Pair& pair, bool late,
                    bool caught) {
    static const std::vector<Step> every;
    Figure worst;
    bool any = false;
    for (const Look& la : pair.mover.looks)
        for (const Look& lb : pair.target.looks)
            for (int shift : late ? pair.mover.late : std::vector<int>{0}) {
                Mask a = Composite(pictures, la);
                a.y0 += shift;
                const Figure f = Measure(a, pair.mover.w, pair.mover.h, Composite(pictures, lb),
                                         pair.target.w, pair.target.h, caught ? pair.steps : every);
                const int gap = std::max(worst.widestGap, f.widestGap);
                if (!any || f.Share() > worst.Share()) worst = f;
                worst.widestGap = gap;
                any = true;
            }
    return worst;
}

std::vector<PairFigure> Fairness(const std::map<std::string, Mask>& pictures) {
    std::vector<PairFigure> out;
    for (const Pair& pair : Pairs(pictures))
        out.push_back({pair.name, Worst(pictures, pair, false, false),
                       Worst(pictures, pair, true, false), Worst(pictures, pair, true, true)});
    return out;
}

std::string FairnessTable(const std::vector<PairFigure>& figures) {
    std::string out = "                                       pictures at their boxes   "
                      "as the hit frame shows them   only where the hit is caught\n"
                      "pair                         positions  no touch  widest gap   "
                      "no touch  widest gap   positions  no touch  widest gap\n";
    char line[240];
    for (const PairFigure& p : figures) {
        std::snprintf(line, sizeof line,
                      "%-28s %9lld %8.1f%% %8d px   %6.1f%% %8d px   %9lld %8.1f%% %8d px\n",
                      p.pair.c_str(), static_cast<long long>(p.atBoxes.positions),
                      100 * p.atBoxes.Share(), p.atBoxes.widestGap, 100 * p.hitFrame.Share(),
                      p.hitFrame.widestGap, static_cast<long long>(p.caught.positions),
                      100 * p.caught.Share(), p.caught.widestGap);
        out += line;
    }
    return out;
}

} // namespace art
