// A whole copy that puts back only what was drawn since the last one gives
// the same picture as copying everything: random runs of every kind of copy,
// clipped and refused ones, writes through Pixels(), backgrounds that change
// or are swapped, each run replayed with whole copies and compared after
// every step.
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t W = 48, H = 32;

std::vector<uint16_t> Contents(const Surface& s) {
    return std::vector<uint16_t>(s.Pixels(), s.Pixels() + size_t(s.Pitch()) * size_t(s.Height()));
}

void Fill(Surface& s, uint32_t seed, uint16_t key, int holes) {
    std::mt19937 rng(seed);
    uint16_t* p = s.Pixels();
    for (int32_t i = 0; i < s.Width() * s.Height(); ++i)
        p[i] = int(rng() % 8) < holes ? key : uint16_t(rng() | 1);
}

// Outside a diamond across the w x h picture, `empty` (the key colour, or
// black for an OR picture): each row's drawn stretch is narrower than the
// picture, as a ship's or an explosion's is.
void Diamond(Surface& s, uint16_t empty) {
    uint16_t* p = s.Pixels();
    const int32_t w = s.Width(), h = s.Height();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (std::abs(2 * x + 1 - w) * h + std::abs(2 * y + 1 - h) * w > w * h)
                p[y * w + x] = empty;
}

// Every other row of a keyed picture without holes inside its stretch: a copy
// of that row surely writes all of it.
void SolidRows(Surface& s, uint16_t key) {
    uint16_t* p = s.Pixels();
    for (int32_t y = 1; y < s.Height(); y += 2) {
        uint16_t* row = p + y * s.Width();
        uint16_t* first = std::find_if(row, row + s.Width(), [&](uint16_t v) { return v != key; });
        uint16_t* end =
            std::find_if(std::make_reverse_iterator(row + s.Width()),
                         std::make_reverse_iterator(first), [&](uint16_t v) { return v != key; })
                .base();
        std::replace(first, end, key, uint16_t(0x1234));
    }
}

// The pictures of one run: two backgrounds the size of the target, a keyed
// sprite, an opaque one, a mostly black one for OR copies.
struct World {
    Surface target{W, H};
    Surface back[2] = {Surface(W, H), Surface(W, H)};
    Surface keyed{37, 7}, opaque{9, 13}, glow{10, 10}, portal{26, 20};
    World() {
        Fill(back[0], 1, 0, 0);
        Fill(back[1], 2, 0, 0);
        Fill(keyed, 3, 0xF81F, 3);
        Diamond(keyed, 0xF81F);
        SolidRows(keyed, 0xF81F);
        keyed.SetColorKey(0xF81F);
        Fill(opaque, 4, 0, 0);
        Fill(glow, 5, 0, 5);
        Diamond(glow, 0);
        Fill(portal, 6, 0, 2);
        Diamond(portal, 0);
    }
};

// Runs `steps` random steps; the target's contents after each one.
std::vector<std::vector<uint16_t>> Play(uint32_t seed, int steps, bool partial) {
    Surface::SetPartialRestore(partial);
    World w;
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    std::vector<std::vector<uint16_t>> seen;
    int b = 0;
    for (int i = 0; i < steps; ++i) {
        const int32_t x = pick(-12, W + 2), y = pick(-12, H + 2);
        const Rect whole{0, 0, W, H};
        switch (rng() % 14) {
        case 0:
        case 1:
        case 2: // the frame's background, mostly the same one
            if (rng() % 8 == 0) b ^= 1;
            w.target.BltFast(0, 0, w.back[b], whole, DDBLTFAST_WAIT);
            break;
        case 3:
        case 4: // keyed sprite, also cut from inside the picture
            w.target.BltFast(x, y, w.keyed, Rect{pick(0, 3), pick(0, 2), pick(5, 37), pick(4, 7)},
                             DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
            break;
        case 5:
            w.target.BltFast(x, y, w.opaque, Rect{0, 0, 9, 13}, DDBLTFAST_WAIT);
            break;
        case 6: {
            const Rect to{x, y, x + 10, y + 10};
            w.target.BltOr(to, w.glow, Rect{0, 0, 10, 10});
            w.target.BitBltOr(x, y, 10, 10, w.glow, 0, 0);
            break;
        }
        case 7:
            w.target.BltMirror(Rect{x, y, x + 11, y + 14}, w.keyed, Rect{0, 0, 11, 7},
                               DDBLTFX_MIRRORLEFTRIGHT, true);
            break;
        case 8: {
            const Rect r{pick(0, W - 1), pick(0, H - 1), 0, 0};
            const Rect fill{r.left, r.top, pick(r.left + 1, W), pick(r.top + 1, H)};
            w.target.ColorFill(&fill, uint16_t(rng()));
            break;
        }
        case 9: // a picture copied within the target itself
            w.target.BltFast(pick(0, W - 8), pick(0, H - 8), w.target,
                             Rect{pick(0, 8), pick(0, 8), pick(9, 16), pick(9, 16)},
                             DDBLTFAST_WAIT);
            break;
        case 10: // a write nobody can follow
            w.target.Pixels()[pick(0, W * H - 1)] = uint16_t(rng());
            break;
        case 11: // a background changes between two frames
            w.back[b].Pixels()[pick(0, W * H - 1)] = uint16_t(rng());
            break;
        case 12: { // a device-independent picture into the target
            std::vector<uint8_t> dib(size_t(5 * 3 * 4), uint8_t(rng()));
            w.target.DrawDib(dib.data(), 15, 5, 4, 24, nullptr);
            break;
        }
        case 13: // a smaller picture at (0, 0): drawn over, not taken whole
            w.target.BltFast(0, 0, w.opaque, Rect{0, 0, 9, 13}, DDBLTFAST_WAIT);
            break;
        }
        seen.push_back(Contents(w.target));
    }
    Surface::SetPartialRestore(true);
    return seen;
}

TEST(PartialRestore, EveryStepMatchesCopyingTheWholeBackground) {
    // The whole copies with the narrow steps of every processor are the
    // reference; the partial ones run with the wide steps where there are some.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Surface::SetWideRows(true);
        const auto partial = Play(seed, 400, true);
        Surface::SetWideRows(false);
        const auto whole = Play(seed, 400, false);
        Surface::SetWideRows(true);
        ASSERT_EQ(partial.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(partial[i], whole[i]) << "seed " << seed << ", step " << i;
    }
}

// Frames as the game draws them: the whole background, then copies, most of
// them the same as the frame before (a line of text, a ship standing still,
// which the target leaves in place rather than put back and draw again), some
// moved, reordered, drawn over or under the others, or from a picture that
// changed; the target is read only when a frame is done, now and then in the
// middle of one. Every frame must be what copying everything gives.
std::vector<std::vector<uint16_t>> PlayFrames(uint32_t seed, int frames, bool partial) {
    Surface::SetPartialRestore(partial);
    World w;
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    struct Draw {
        int kind; // 0 keyed, 1 opaque, 2 OR, 3 a large OR (the others are drawn over it in part)
        int32_t x, y;
    };
    std::vector<Draw> draws;
    std::vector<std::vector<uint16_t>> seen;
    for (int f = 0; f < frames; ++f) {
        if (draws.empty() || rng() % 4 == 0)
            draws.push_back({pick(0, 3), pick(-4, W - 4), pick(-4, H - 4)});
        switch (rng() % 8) {
        case 0: // one moves
            draws[rng() % draws.size()].x += pick(-3, 3);
            break;
        case 1: // two swap places in the order
            std::swap(draws[rng() % draws.size()], draws[rng() % draws.size()]);
            break;
        case 2:
            if (draws.size() > 1) draws.erase(draws.begin() + long(rng() % draws.size()));
            break;
        case 3: // a picture changes between frames
            w.keyed.Pixels()[pick(0, 37 * 7 - 1)] = uint16_t(rng() | 1);
            break;
        case 4: // the background does
            w.back[0].Pixels()[pick(0, W * H - 1)] = uint16_t(rng());
            break;
        default: // the same frame again
            break;
        }
        w.target.BltFast(0, 0, w.back[0], Rect{0, 0, W, H}, DDBLTFAST_WAIT);
        for (const Draw& d : draws) {
            const int32_t x = std::max(d.x, 0), y = std::max(d.y, 0);
            if (d.kind == 0)
                w.target.BltFast(x, y, w.keyed, Rect{0, 0, std::min(37, W - x), std::min(7, H - y)},
                                 DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
            else if (d.kind == 1)
                w.target.BltFast(x, y, w.opaque,
                                 Rect{0, 0, std::min(9, W - x), std::min(13, H - y)},
                                 DDBLTFAST_WAIT);
            else if (d.kind == 2)
                w.target.BltOr(Rect{x, y, std::min(x + 10, W), std::min(y + 10, H)}, w.glow,
                               Rect{0, 0, std::min(10, W - x), std::min(10, H - y)});
            else
                w.target.BltOr(Rect{x, y, std::min(x + 26, W), std::min(y + 20, H)}, w.portal,
                               Rect{0, 0, std::min(26, W - x), std::min(20, H - y)});
            if (rng() % 16 == 0) w.target.GetPixel(pick(0, W - 1), pick(0, H - 1));
        }
        seen.push_back(Contents(w.target));
    }
    Surface::SetPartialRestore(true);
    return seen;
}

TEST(PartialRestore, CopiesLeftInPlaceMatchCopyingTheWholeBackground) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const auto partial = PlayFrames(seed, 300, true);
        const auto whole = PlayFrames(seed, 300, false);
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(partial[i], whole[i]) << "seed " << seed << ", frame " << i;
    }
}

// A copy left in place over the picture taken whole is put back later, row by
// row where it drew when its picture is as it was; a picture that changed or
// went since must not be read for where it drew.
TEST(PartialRestore, ACopyIsPutBackWhereItsPictureDrewOrWholeWhenThatChangedOrWent) {
    enum Fate { Same, Changed, Gone };
    for (const bool orCopy : {false, true})
        for (const Fate fate : {Same, Changed, Gone}) {
            SCOPED_TRACE(std::string(orCopy ? "OR" : "keyed") + " copy, picture " +
                         (fate == Same      ? "as it was"
                          : fate == Changed ? "changed"
                                            : "gone"));
            Surface target(W, H), back(W, H);
            auto sprite = std::make_unique<Surface>(15, 11);
            const uint16_t empty = orCopy ? 0 : 0xF81F;
            Fill(back, 9, 0, 0);
            Fill(*sprite, 10, 0, 0);
            Diamond(*sprite, empty);
            if (!orCopy) sprite->SetColorKey(empty);
            const Rect whole{0, 0, W, H}, part{1, 2, 14, 11};
            target.BltFast(0, 0, back, whole, DDBLTFAST_WAIT);
            if (orCopy)
                target.BltOr(Rect{6, 4, 19, 13}, *sprite, part);
            else
                target.BltFast(6, 4, *sprite, part, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
            target.BltFast(0, 0, back, whole, DDBLTFAST_WAIT); // the copy stays in place
            if (fate == Changed) {
                // Nothing left to draw but its middle pixel.
                uint16_t* p = sprite->Pixels();
                std::fill(p, p + 15 * 11, empty);
                p[5 * 15 + 7] = 0x07E0;
                // Drawn elsewhere, so that it knows again where its rows draw.
                Surface elsewhere(15, 11);
                if (orCopy)
                    elsewhere.BltOr(Rect{0, 0, 15, 11}, *sprite, Rect{0, 0, 15, 11});
                else
                    elsewhere.BltFast(0, 0, *sprite, Rect{0, 0, 15, 11},
                                      DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
            } else if (fate == Gone) {
                sprite.reset();
            }
            target.BltFast(0, 0, back, whole, DDBLTFAST_WAIT); // not made again: put back
            EXPECT_EQ(Contents(target), Contents(back));
        }
}

// A large picture that stays where it is, with a small one moving across it
// (the portal and a ship): only the small one is put back each frame, and the
// large one is made again where it was.
TEST(PartialRestore, ALargeCopyASmallOneCrossesIsNotPutBackWhole) {
    World w;
    const Rect whole{0, 0, W, H};
    w.target.BltFast(0, 0, w.back[0], whole, DDBLTFAST_WAIT);
    for (int32_t f = 0; f < 6; ++f) {
        const uint64_t before = w.target.WorkDone().putBack;
        w.target.BltFast(0, 0, w.back[0], whole, DDBLTFAST_WAIT);
        w.target.BltOr(Rect{10, 6, 36, 26}, w.portal, Rect{0, 0, 26, 20});
        w.target.BltFast(4 + 2 * f, 12, w.opaque, Rect{0, 0, 9, 13}, DDBLTFAST_WAIT);
        const uint64_t putBack = w.target.WorkDone().putBack - before;
        if (f > 1) {
            EXPECT_EQ(putBack, 9u * 13u) << "frame " << f;
        }
        // (A copy of the background: a surface that took it whole would be the
        // one whose copies are followed instead.)
        Surface expected(w.back[0]);
        expected.BltOr(Rect{10, 6, 36, 26}, w.portal, Rect{0, 0, 26, 20});
        expected.BltFast(4 + 2 * f, 12, w.opaque, Rect{0, 0, 9, 13}, DDBLTFAST_WAIT);
        ASSERT_EQ(Contents(w.target), Contents(expected)) << "frame " << f;
    }
}

TEST(PartialRestore, OnlyWhatWasDrawnIsPutBack) {
    Surface target(W, H), back(W, H), sprite(4, 4);
    Fill(back, 7, 0, 0);
    Fill(sprite, 8, 0, 0);
    const Rect whole{0, 0, W, H};
    target.BltFast(0, 0, back, whole, DDBLTFAST_WAIT);
    EXPECT_TRUE(target.Written().empty());
    target.BltFast(3, 5, sprite, Rect{0, 0, 4, 4}, DDBLTFAST_WAIT);
    target.BltFast(7, 5, sprite, Rect{0, 0, 4, 4}, DDBLTFAST_WAIT); // joins the first
    target.BltFast(30, 20, sprite, Rect{0, 0, 4, 4}, DDBLTFAST_WAIT);
    ASSERT_EQ(target.Written().size(), 2u);
    EXPECT_EQ(target.Written()[0].left, 3);
    EXPECT_EQ(target.Written()[0].right, 11);
    EXPECT_EQ(target.Written()[1].top, 20);
    // A refused copy writes nothing.
    target.BltFast(46, 0, sprite, Rect{0, 0, 4, 4}, DDBLTFAST_WAIT);
    EXPECT_EQ(target.Written().size(), 2u);
    target.BltFast(0, 0, back, whole, DDBLTFAST_WAIT);
    EXPECT_TRUE(target.Written().empty());
    EXPECT_EQ(Contents(target), Contents(back));
    // Drawing everywhere, rectangle by rectangle, ends the bookkeeping: the
    // next whole copy copies everything.
    for (int32_t y = 0; y < H; y += 4)
        for (int32_t x = 0; x < W; x += 4)
            target.BltFast(x, y, sprite, Rect{0, 0, 4, 4}, DDBLTFAST_WAIT);
    EXPECT_TRUE(target.Written().empty());
    target.BltFast(0, 0, back, whole, DDBLTFAST_WAIT);
    EXPECT_EQ(Contents(target), Contents(back));
}

} // namespace
