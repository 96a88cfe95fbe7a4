// The title logo, the start-up splash and the help panel.
#include "tools/assets/Art.h"
#include "tools/assets/Glyphs.h"
#include "tools/assets/Paint.h"

namespace art {

namespace {

// The logo's geometry and colours in pixels: `unit` is the size of one design cell, `tall`
// stretches the letters upright, and (ox, oy) is their top left corner. Distances are negative
// inside a shape.
struct Logo {
    float unit, tall, ox, oy;
    float Letters(V2 p) const { return LogoDistance(p.x, p.y, unit, tall, ox, oy); }
    // Letters are 7 cells high before the stretch: the title's unit of 9.4 and stretch of 1.45
    // give about 95 pixels.
    float Height() const { return 7 * unit * tall; }
    float Width() const { return kLogoUnits * unit; }
    float Blade(V2 p) const {
        float y = oy + Height() + unit * 1.6f, x0 = ox + unit * 1.5f,
              x1 = ox + Width() - unit * 2.5f;
        float half = unit * 0.55f;
        return Polygon(p, {{x0, y},
                           {x0 + unit * 3, y - half},
                           {x1, y - half},
                           {x1 + unit * 2, y},
                           {x1 - unit, y + half},
                           {x0 + unit * 2, y + half}});
    }
    // A share of the unit, but never under 2.5 pixels, so a small logo keeps a visible rim: 9.4
    // gives about 3.6 and 6.9 about 2.6.
    float Border() const { return std::max(2.5f, unit * 0.38f); }
    // Taking the border off the distance grows the letters outward by that much. The blade is not
    // grown.
    float Silhouette(V2 p) const { return Union(Letters(p) - Border(), Blade(p)); }

    // Expects points inside Silhouette. The blade is tested first and so lies over the letters'
    // rim; what is then outside the letters can only be that rim.
    Rgb Colour(V2 p) const {
        if (Blade(p) < 0) {
            float t = Clamp01((p.x - ox) / Width());
            Rgb k = Ramp(
                {Hex(0x1a5ad8), Hex(0x6ff0ff), Hex(0xffffff), Hex(0x6ff0ff), Hex(0x1a5ad8)}, t);
            // 0 at the blade's edge and about 1 on its middle line. Doubled and clamped, it
            // reaches full brightness halfway in.
            float e = -Blade(p) / (unit * 0.55f);
            return k * (0.6f + 0.4f * Clamp01(e * 2));
        }
        float d = Letters(p);
        if (d >= 0) {
            // The dark rim around the letters, with a thin cool line inside it.
            return d < 1.0f ? Hex(0x3a5a9a) : Hex(0x0a0f26);
        }
        // 0 at the top of the letters and 1 at their feet. The two colour runs do not meet at 0.5:
        // pale blue jumps to dark blue there, and that hard line is the horizon.
        float t = Clamp01((p.y - oy) / Height());
        // Chrome: sky above a dark horizon, warm ground below.
        Rgb k = t < 0.5f ? Mix(Hex(0xffffff), Hex(0x8fc8ff), t / 0.5f)
                         : Ramp({Hex(0x16307a), Hex(0x3f6fd8), Hex(0xffa040), Hex(0xfff0a0)},
                                (t - 0.5f) / 0.5f);
        auto f = [this](V2 q) { return Letters(q); };
        V3 n = BevelNormal(d, Gradient(f, p, 0.7f), unit * 0.9f);
        // The light a flat face would get is taken off, so the flat middle of a letter keeps its
        // chrome colour and only the bevels grow lighter or darker.
        float lit = Dot(n, kKeyLight) - Dot(V3{0, 0, 1}, kKeyLight);
        k = k * (1 + 1.1f * lit);
        // A glint on the outermost 1.2 pixels, only where the bevel faces up or left, since y
        // grows downwards. A normal with x and y both -0.5 gets the full 35 percent of white.
        if (-d < 1.2f) k = Mix(k, Rgb{1, 1, 1}, 0.35f * Clamp01(-(n.x + n.y)));
        return k;
    }
};

void PaintLogo(Canvas& c, const Logo& logo) {
    PaintSolid(
        c, [&](V2 p) { return logo.Silhouette(p); }, [&](V2 p) { return logo.Colour(p); });
}

// A sprite shrunk by `scale`, keeping its transparent pixels out.
Canvas Shrunk(const Canvas& src, float scale) {
    // Rounded to the nearest pixel and never 0. The steps below come from the rounded size, so the
    // blocks span the whole source.
    int w = std::max(1, static_cast<int>(src.w * scale + 0.5f)),
        h = std::max(1, static_cast<int>(src.h * scale + 0.5f));
    float sx = src.w / float(w), sy = src.h / float(h);
    Canvas out(w, h, src.backing);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The block of source pixels behind one output pixel, at least one wide. A width of 39
            // shrunk by half gives 20 and a step of 1.95, so column 1 averages source columns 1
            // and 2.
            int x0 = static_cast<int>(x * sx),
                x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            int y0 = static_cast<int>(y * sy),
                y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
            Rgb sum;
            int n = 0, total = 0;
            for (int yy = y0; yy < y1 && yy < src.h; ++yy)
                for (int xx = x0; xx < x1 && xx < src.w; ++xx, ++total)
                    if (src.solid[yy * src.w + xx]) sum = sum + src.At(xx, yy), ++n;
            // More than half the block must be solid: 3 of 4 draws the pixel, 2 of 4 leaves it
            // transparent. The colour is averaged over the solid ones alone, so transparent pixels
            // do not tint the edge.
            if (n * 2 > total) out.Set(x, y, sum * (1.0f / n));
        }
    return out;
}

// The swinging shot as the game draws it, with its two after-images.
Canvas SwingerWithTrail() {
    // Three pictures 21 high, the last one 9 down, fill the 30 rows exactly.
    Canvas c(19, 30, Backing::Black);
    for (Rgb& k : c.px)
        k = {};
    // Marking all pixels solid makes Shrunk average the black ones in too, so the glow keeps its
    // soft fade instead of losing its rim.
    std::fill(c.solid.begin(), c.solid.end(), 1);
    c.StampAdd(Yellow(2), 0, 0);
    c.StampAdd(Yellow(1), 0, 5);
    c.StampAdd(Yellow(0), 0, 9);
    return c;
}

// ---- the controls, drawn as the player holds them ----
const Material kPlastic{Hex(0xc8ccd6), Hex(0x7fc8ff), 0.32f, 0.5f, 20, 0.6f};
const Material kDarkPlastic{Hex(0x3c4250), Hex(0x7fc8ff), 0.3f, 0.5f, 18, 0.6f};
const Rgb kLit = Hex(0x6ff0ff);

// A mouse, its left button lit: that one fires.
Canvas MouseIcon() {
    Canvas c(26, 40, Backing::Keyed);
    auto body = [](V2 p) { return Box(p, {13, 23}, {10.5f, 15.5f}, 10); };
    auto cable = [](V2 p) { return Capsule(p, {13, 7.5f}, {15, 0.5f}, 0.9f); };
    PaintSolid(
        c, [&](V2 p) { return Union(body(p), cable(p)); },
        [&](V2 p) {
            // Inside the silhouette but outside the body leaves only the cable.
            if (body(p) >= 0) return Hex(0x8a90a0);
            Rgb k = ShadePart(kPlastic, body, p, 4);
            if (p.y < 20 && std::fabs(p.x - 13) < 0.6f) return k * 0.45f; // between the buttons
            if (std::fabs(p.y - 20) < 0.6f) return k * 0.5f;
            // Comes after the two seams have returned, so they stay dark beside the lit button.
            if (p.y < 20 && p.x < 13) k = Mix(k, kLit, 0.55f); // the left button
            return k;
        });
    return c;
}

// A keyboard: the arrow keys and the long space bar lit.
Canvas KeyboardIcon() {
    Canvas c(76, 34, Backing::Keyed);
    auto slab = [](V2 p) { return Box(p, {38, 17}, {37, 16}, 3); };
    PaintSolid(c, slab, [&](V2 p) {
        Rgb k = ShadePart(kDarkPlastic, slab, p, 2.5f);
        // Four rows of keys, the bottom one with the space bar and the arrows.
        const int row = static_cast<int>((p.y - 3) / 7.2f);
        // The middle of the row. Rows are 7.2 apart and keys reach 2.6 either way, so row 1 has
        // its middle at 13.4 and covers 10.8 to 16. What lies between the rows stays bare slab.
        const float ry = 3 + row * 7.2f + 3.2f;
        if (row < 0 || row > 3 || std::fabs(p.y - ry) > 2.6f) return k;
        bool lit = false;
        float kx;
        if (row < 3) {
            // Each row starts 1.8 further right than the one above, the stagger of a real
            // keyboard.
            const float off = 3.5f + row * 1.8f;
            const int col = static_cast<int>((p.x - off) / 6.6f);
            // The comparison counts as 1 when true, so the first two rows have ten keys and the
            // third has nine.
            if (col < 0 || col > 9 - (row == 2)) return k;
            kx = off + col * 6.6f + 3.3f;
            lit = row == 1 && (col == 0 || col == 2); // A and D
            if (row == 0 && col == 9) lit = true;     // P
        } else if (p.x > 14 && p.x < 46) {
            // The bar returns its own colour here, because the width test further down would cut
            // it to the size of a single key.
            kx = 30;
            lit = true; // the space bar
            if (std::fabs(p.x - kx) > 15.5f) return k;
            Rgb key = Mix(ShadePart(kPlastic, slab, p, 2.5f), kLit, 0.55f);
            return std::fabs(p.y - ry) > 2.0f ? key * 0.6f : key;
        } else if (p.x > 50) {
            const int col = static_cast<int>((p.x - 50) / 7.0f);
            if (col > 2) return k;
            kx = 50 + col * 7.0f + 3.5f;
            lit = true; // the arrows
        } else {
            return k;
        }
        if (std::fabs(p.x - kx) > 2.6f) return k;
        Rgb key = ShadePart(kPlastic, slab, p, 2.5f) * 0.85f;
        if (lit) key = Mix(key, kLit, 0.55f);
        // The outer 0.6 of a key is darkened, which sets it off from the slab.
        return std::fabs(p.x - kx) > 2.0f || std::fabs(p.y - ry) > 2.0f ? key * 0.6f : key;
    });
    return c;
}

// A pad: its d-pad and stick, A lit green, Start and Back between.
Canvas PadIcon() {
    Canvas c(70, 38, Backing::Keyed);
    auto body = [](V2 p) {
        // Two round grips joined to the middle by a softened union, so no hard crease shows where
        // they meet.
        float grips = Union(Circle(p, {14, 22}, 13.5f), Circle(p, {56, 22}, 13.5f));
        return SoftUnion(grips, Box(p, {35, 16}, {22, 10}, 8), 4);
    };
    PaintSolid(c, body, [&](V2 p) {
        Rgb k = ShadePart(kDarkPlastic, body, p, 4);
        // The d-pad.
        if ((std::fabs(p.x - 14) < 2 && std::fabs(p.y - 18) < 6) ||
            (std::fabs(p.y - 18) < 2 && std::fabs(p.x - 14) < 6))
            return Mix(Hex(0x9aa0b0), kLit, 0.55f);
        // The stick.
        if (Circle(p, {25, 28}, 4.2f) < 0)
            return Circle(p, {25, 28}, 2.6f) < 0 ? Mix(Hex(0xb0b6c4), kLit, 0.55f) : Hex(0x1c2028);
        // The four buttons, A at the bottom.
        const struct {
            V2 at;
            uint32_t colour;
        } buttons[] = {
            {{56, 23}, 0x5aff7a}, {{61, 18}, 0xff5a5a}, {{51, 18}, 0x5aa8ff}, {{56, 13}, 0xffe05a}};
        // The button that fires is picked out by its colour value, so changing the green in the
        // table means changing it here as well. The other three are dimmed.
        for (const auto& b : buttons)
            if (Circle(p, b.at, 2.6f) < 0)
                return Hex(b.colour) * (b.colour == 0x5aff7a ? 1.0f : 0.55f);
        // Back and Start.
        if (Capsule(p, {30, 12}, {32, 12}, 1.3f) < 0 || Capsule(p, {38, 12}, {40, 12}, 1.3f) < 0)
            return Hex(0xe8ecf4);
        return k;
    });
    return c;
}

} // namespace

Canvas Title() {
    Canvas c(520, 200, Backing::Keyed);
    float unit = 9.4f;
    // The left edge is half of what the logo's width leaves over, which centres it.
    Logo logo{unit, 1.45f, (520 - kLogoUnits * unit) / 2, 42};
    PaintLogo(c, logo);
    return c;
}

Canvas Intro() {
    const int w = 400, h = 240;
    Canvas c(w, h, Backing::Opaque);
    // A soft burst of light behind the logo, and a few stars.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Measured from a point behind the logo: 1 is 200 pixels sideways but only 70 up or
            // down, so the burst comes out as a wide ellipse.
            V2 q{(x - 200.0f) / 200, (y - 108.0f) / 70};
            float r = Len(q);
            float a = std::atan2(q.y, q.x);
            // Twelve narrow rays, as the absolute sine peaks twelve times in a turn and the eighth
            // power thins each peak. Between them the light falls to 0.6, not to nothing.
            float rays = 0.6f + 0.4f * std::pow(std::fabs(std::sin(a * 6)), 8.0f);
            // A soft glow, broken by the rays, plus a flat streak through its middle that fades
            // within about 8 pixels up and down.
            float v = std::exp(-r * r * 2.2f) * 0.5f * rays +
                      std::exp(-std::pow(q.y * 9, 2)) * 0.35f * std::exp(-std::fabs(q.x) * 1.5f);
            c.Set(x, y,
                  Mix(Hex(0x0a1a5a), Hex(0x3a8aff), Clamp01(v * 1.6f - 0.2f)) * Clamp01(v * 1.5f));
        }
    Rng rng(42);
    for (int i = 0; i < 60; ++i) {
        int x = static_cast<int>(rng.Range(0, w)), y = static_cast<int>(rng.Range(0, h));
        // Added to the burst rather than replacing it. The stars come before the logo, which
        // covers those behind it.
        c.At(x, y) = c.At(x, y) + Rgb{1, 1, 1} * rng.Range(0.2f, 0.7f);
    }
    c.dither = true;
    float unit = 6.9f;
    Logo logo{unit, 1.4f, (w - kLogoUnits * unit) / 2, 64};
    PaintLogo(c, logo);
    return c;
}

Canvas Help() {
    const int w = 640, h = 480;
    Canvas c(w, h, Backing::Keyed);
    Canvas font = Font();
    // The panel: a dark glassy plate in a bevelled steel frame.
    auto frame = [](V2 p) { return Box(p, {320, 240}, {292, 222}, 18); };
    // The plate sits 10 pixels inside the frame on each side, and that strip is the steel.
    auto plate = [](V2 p) { return Box(p, {320, 240}, {282, 212}, 12); };
    const Material steel{Hex(0x6a7890), Hex(0x7fc8ff), 0.3f, 0.7f, 24, 0.6f};
    PaintSolid(c, frame, [&](V2 p) {
        if (plate(p) < 0) {
            float t = p.y / h;
            Rgb k = Mix(Hex(0x0c1a3a), Hex(0x050a1a), t);
            // Faint scan lines across the plate.
            if (static_cast<int>(p.y) % 3 == 0) k = k * 0.8f;
            return k;
        }
        Rgb k = ShadePart(steel, frame, p, 6);
        // A dark line on the steel right beside the plate, which makes the plate look sunk in.
        if (plate(p) < 1.2f) k = k * 0.45f;
        return k;
    });
    for (V2 b : {V2{44, 34}, V2{596, 34}, V2{44, 446}, V2{596, 446}})
        for (int y = -3; y <= 3; ++y)
            for (int x = -3; x <= 3; ++x)
                if (x * x + y * y <= 9) {
                    // The normal leans further outwards towards the rim, so each flat disc is lit
                    // like a domed rivet head.
                    V3 n = Normalize({x / 3.5f, y / 3.5f, 1});
                    c.Set(static_cast<int>(b.x) + x, static_cast<int>(b.y) + y,
                          Shade({Hex(0xaab4c4), Hex(0x7fc8ff), 0.3f, 0.9f, 20, 0.4f}, n));
                }

    auto text = [&](int x, int y, const std::string& s, int style) {
        DrawText(c, font, x, y, s, style);
    };
    // The controls: the mouse, the keyboard and the pad side by side, what
    // each does down the left.
    const struct {
        Canvas icon;
        int x; // the column's text
        const char* lines[4];
    } devices[] = {
        {MouseIcon(), 172, {"SLIDE", "BUTTON", "", ""}},
        {KeyboardIcon(), 282, {"ARROWS A D", "SPACE CTRL", "P", "ESC"}},
        {PadIcon(), 466, {"STICK", "A", "START", "BACK"}},
    };
    // Goes by the same index as `devices` and must keep its order. The mouse column's middle is
    // 172 + 96 / 2 = 220, so its icon of 26 starts at 207.
    const int widths[] = {96, 160, 80}; // each column's widest line
    const char* actions[] = {"MOVE", "FIRE", "PAUSE", "LEAVE"};
    for (int r = 0; r < 4; ++r)
        text(64, 88 + 18 * r, actions[r], 1);
    for (size_t i = 0; i < std::size(devices); ++i) {
        const auto& d = devices[i];
        const int mid = d.x + widths[i] / 2;
        // All three icons stand on the line y = 80, whatever their height, just above the first
        // row of text at 88.
        c.Stamp(d.icon, mid - d.icon.w / 2, 80 - d.icon.h);
        for (int r = 0; r < 4; ++r)
            text(d.x, 88 + 18 * r, d.lines[r], 0);
    }
    text(Centred(w, "TARGETS"), 172, "TARGETS", 1);

    // Two even columns of four slots, every icon at the same scale, its
    // label beside it and clear of the next column.
    struct Target {
        Canvas picture;
        // The name, then the points, then an optional remark; the second line is the one drawn in
        // the other style.
        std::vector<std::string> lines;
    };
    const Target targets[] = {
        {Alien(), {"ENEMY SHIP", "5 POINTS"}},
        {Missile(false), {"MISSILE", "2 POINTS"}},
        {RedBall(), {"HOMING SHOT", "4 POINTS"}},
        {Missile(true), {"HEAVY MISSILE", "3 POINTS", "TAKES TWO HITS"}},
        {Mine(true), {"MINE", "13 POINTS"}},
        {SwingerWithTrail(), {"SWINGING SHOT", "16 POINTS"}},
        {Asteroid(1, 1), {"METEOR", "5 POINTS"}},
    };
    const int slotW = 48, slotH = 56;
    float scale = 1;
    // One scale for all, set by the picture that fits its slot worst, so sizes stay true to each
    // other. It never enlarges; the heavy missile, 71 high, alone holds it to 56 / 71 or less.
    for (const Target& t : targets)
        scale = std::min({scale, slotW / float(t.picture.w), slotH / float(t.picture.h)});
    for (size_t i = 0; i < std::size(targets); ++i) {
        // Fills the left column downwards first: target 5 goes to column 1, row 1, at x = 324 and
        // y = 258.
        int col = static_cast<int>(i) / 4, row = static_cast<int>(i) % 4;
        int x = 44 + col * 280, y = 198 + row * 60;
        Canvas icon = Shrunk(targets[i].picture, scale);
        int ix = x + (slotW - icon.w) / 2, iy = y + (slotH - icon.h) / 2;
        // Shrunk keeps the backing, which tells light from solid: a glow is added so the plate
        // shines through, while the others are stamped over it.
        if (icon.backing == Backing::Black)
            c.StampAdd(icon, ix, iy);
        else
            c.Stamp(icon, ix, iy);
        const auto& lines = targets[i].lines;
        int n = static_cast<int>(lines.size());
        // Centres the text block in the slot. Two lines take 34 pixels and start 11 down; three
        // take 52 and start 2 down.
        int top = y + (slotH - (18 * n - 2)) / 2;
        for (int k = 0; k < n; ++k)
            text(x + slotW + 6, top + 18 * k, lines[k], k == 1 ? 1 : 0);
    }
    return c;
}

} // namespace art
