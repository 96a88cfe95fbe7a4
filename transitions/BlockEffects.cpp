// Effects 13-23: random blocks, zooms, a band squeeze, a checkerboard, a
// double card flip, an inward spiral and four pushes. Several keep the old
// screen (or a mirrored new picture) in an auxiliary surface and scale it
// with stretch copies; the stretch is nearest-neighbour.
#include "transitions/TransitionFrame.h"

#include "platform/DirectDraw.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

int16_t Half(int16_t v) {
    return static_cast<int16_t>(v / 2);
}

Rect ClampToPicture(const TransitionFrame& f, Rect r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, static_cast<int32_t>(f.width));
    r.bottom = std::min(r.bottom, static_cast<int32_t>(f.height));
    return r;
}

void CopyRect(TransitionFrame& f, const Rect& r, uint32_t flags) {
    CopyIn(f, r.left, r.top, r.right, r.bottom, flags);
}

// Squeezes each half of the old-copy surface toward the centre line, x
// pixels in from either edge.
void Fold(TransitionFrame& f, int32_t x) {
    const int32_t W = f.width, H = f.height, W2 = Half(f.width);
    f.scratch.BltStretch(Rect{x, 0, W2, H}, *f.oldCopy, Rect{0, 0, W2, H});
    f.scratch.BltStretch(Rect{W2, 0, W - x, H}, *f.oldCopy, Rect{W2, 0, W, H});
    ChangedWhole(f);
}

} // namespace

// The picture is revealed in s x s blocks taken from a shuffled table, k
// consecutive entries of one table row per frame.
void RandomBlocks(TransitionFrame& f) {
    const int32_t s = f.step;
    const int16_t cols = static_cast<int16_t>(f.width / f.step);
    const int16_t rows = static_cast<int16_t>(f.height / f.step);
    const int32_t stride = rows + 1;
    std::vector<Rect> table(static_cast<size_t>((cols + 1) * stride));
    auto entry = [&](int32_t c, int32_t r) -> Rect& { return table[size_t(c * stride + r)]; };
    for (int32_t c = 0; c <= cols; ++c)
        for (int32_t r = 0; r <= rows; ++r)
            entry(c, r) = Rect{s * c, s * r, s * c + s, s * r + s};

    for (int32_t r = 0; r <= 2 * rows; ++r) {
        for (int32_t c = 0; c <= 2 * cols; ++c) {
            const float u1 = Rnd(), u2 = Rnd(), u3 = Rnd(), u4 = Rnd();
            const int32_t ca = static_cast<int32_t>(std::nearbyint(u1 * cols));
            const int32_t cb = static_cast<int32_t>(std::nearbyint(u2 * cols));
            const int32_t ra = static_cast<int32_t>(std::nearbyint(u3 * rows));
            const int32_t rb = static_cast<int32_t>(std::nearbyint(u4 * rows));
            std::swap(entry(ca, ra), entry(cb, rb));
        }
    }

    const int16_t k = std::max<int16_t>(static_cast<int16_t>(f.width / 5), 1);
    for (int32_t r = 0; r <= rows; ++r) {
        for (int32_t c = 0; WithinBound(c, cols, k); c += k) {
            CopyRect(f, entry(c, r), DDBLTFAST_WAIT);
            if (k >= 2) {
                for (int32_t t = 1; t <= k - 1; ++t)
                    if (c + t <= cols) CopyRect(f, entry(c + t, r), DDBLTFAST_DONOTWAIT);
            } else if (c + 1 <= cols) {
                // A batch of one still takes the next entry along; the next
                // frame copies it again.
                CopyRect(f, entry(c + 1, r), DDBLTFAST_DONOTWAIT);
            }
            PresentTransitionFrame(f);
        }
    }
}

// Both sides of the old picture shrink by s per frame over the new one; on a
// wide area the height runs out first and the effect ends there.
void ShrinkOld(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height;
    MakeOldCopy(f);
    int16_t w = f.width, h = f.height;
    while (w > 0 && h > 0) {
        w = static_cast<int16_t>(w - f.step);
        h = static_cast<int16_t>(h - f.step);
        const int32_t top = (H - h) / 2, left = (W - w) / 2;
        const Rect to = ClampToPicture(f, Rect{left, top, left + w, top + h});
        f.scratch.BltFast(0, 0, f.picture, f.full, DDBLTFAST_WAIT);
        f.scratch.BltStretch(to, *f.oldCopy, f.full);
        ChangedWhole(f);
        PresentTransitionFrame(f);
    }
}

// The new picture grows out of the centre over the old screen; once the
// height passes the picture's it only widens.
void GrowNew(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height;
    int16_t w = 0, h = 0;
    while (w <= f.width || h <= f.height) {
        const int32_t top = (H - h) / 2, left = (W - w) / 2;
        const Rect to = ClampToPicture(f, Rect{left, top, left + w, top + h});
        f.scratch.BltStretch(to, f.picture, f.full);
        Changed(f, to);
        PresentTransitionFrame(f);
        w = static_cast<int16_t>(w + f.step);
        h = static_cast<int16_t>(h + f.step);
    }
}

// Bands of 40 rows, top to bottom; in each, the two halves of the old picture
// are squeezed toward the vertical centre line.
void SqueezeBands(TransitionFrame& f) {
    constexpr int32_t band = 40;
    const int32_t W = f.width, H = f.height, s = f.step, W2 = Half(f.width);
    MakeOldCopy(f);
    for (int32_t y = 0; WithinBound(y, H, band); y += band) {
        for (int32_t x = 0; WithinBound(x, W2, s); x += s) {
            CopyIn(f, 0, y, W2, y + band, DDBLTFAST_DONOTWAIT);
            f.scratch.BltStretch(Rect{x, y, W2, y + band}, *f.oldCopy, Rect{0, y, W2, y + band});
            CopyIn(f, W2, y, W, y + band, DDBLTFAST_DONOTWAIT);
            f.scratch.BltStretch(Rect{W2, y, W - x, y + band}, *f.oldCopy,
                                 Rect{W2, y, W, y + band});
            Changed(f, Rect{0, y, W, y + band});
            PresentTransitionFrame(f);
        }
    }
}

// Squares with an even column + row sum first, then the others; two square
// rows per pair of frames. Squares at the right and bottom edges are cut.
void Checkerboard(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    for (int32_t p = 0; p <= 1; ++p) {
        for (int32_t y = -s * p; WithinBound(y, H - s * p, 2 * s); y += 2 * s) {
            for (int32_t x = 0; WithinBound(x, W, 2 * s); x += 2 * s)
                CopyIn(f, x, y, std::min(x + s, W), std::min(y + s, H));
            PresentTransitionFrame(f);
            for (int32_t x = 0; WithinBound(x, W, 2 * s); x += 2 * s)
                CopyIn(f, x + s, y + s, std::min(x + 2 * s, W), std::min(y + 2 * s, H));
            PresentTransitionFrame(f);
        }
    }
}

// The old picture folds to the centre line, its back (the mirrored new
// picture) unfolds and folds again, then the new picture unfolds.
void CardFlip(TransitionFrame& f) {
    const int32_t s = f.step, W2 = Half(f.width);
    MakeOldCopy(f);
    f.mirror = CreateSurface(f.width, f.height);
    f.mirror->BltMirror(f.full, f.picture, f.full, DDBLTFX_MIRRORLEFTRIGHT, false);

    for (int32_t x = 0; WithinBound(x, W2, s); x += s) {
        f.scratch.ColorFill(nullptr, 0);
        Fold(f, x); // notes the whole area
        PresentTransitionFrame(f);
    }
    f.oldCopy->BltFast(0, 0, *f.mirror, f.full, DDBLTFAST_DONOTWAIT);
    for (int32_t x = W2; WithinBound(x, 0, -s); x -= s) {
        Fold(f, x);
        PresentTransitionFrame(f);
    }
    for (int32_t x = 0; WithinBound(x, W2, s); x += s) {
        f.scratch.ColorFill(nullptr, 0);
        Fold(f, x); // notes the whole area
        PresentTransitionFrame(f);
    }
    f.oldCopy->BltFast(0, 0, f.picture, f.full, DDBLTFAST_DONOTWAIT);
    for (int32_t x = W2; WithinBound(x, 0, -s); x -= s) {
        Fold(f, x);
        PresentTransitionFrame(f);
    }
}

// One s x s block per frame, ring by ring from the outside in: bottom right
// to left, up the left side, top left to right, down the right side. The
// corner blocks of a ring are copied (and presented) twice.
void SpiralIn(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    Rect br{W - s, H - s, W, H}, bl{0, H - s, s, H}, tl{0, 0, s, s}, tr{W - s, 0, W, s};
    auto block = [&](Rect r) {
        CopyRect(f, ClampToPicture(f, r), DDBLTFAST_WAIT);
        PresentTransitionFrame(f);
    };
    auto move = [](Rect& r, int32_t dx, int32_t dy) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    };
    while (bl.right < br.left || bl.top > tl.bottom) {
        for (int32_t x = br.left; WithinBound(x, bl.left, -s); x -= s)
            block(Rect{x, br.top, x + s, br.bottom});
        for (int32_t y = bl.top; WithinBound(y, tl.top, -s); y -= s)
            block(Rect{bl.left, y, bl.left + s, y + s});
        for (int32_t x = tl.left; WithinBound(x, tr.left, s); x += s)
            block(Rect{x, tl.top, x + s, tl.bottom});
        for (int32_t y = tr.top; WithinBound(y, br.top, s); y += s)
            block(Rect{br.left, y, br.right, y + s});
        move(br, -s, -s);
        move(bl, s, -s);
        move(tl, s, s);
        move(tr, -s, s);
    }
}

// Pushes: the new picture slides in from one edge and pushes the old one out
// at the other.
void PushLeft(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    MakeOldCopy(f);
    for (int32_t x = 0; WithinBound(x, W, s); x += s) {
        f.scratch.BltFast(0, 0, *f.oldCopy, Rect{x, 0, W, H}, DDBLTFAST_WAIT);
        f.scratch.BltFast(W - x, 0, f.picture, Rect{0, 0, x, H}, DDBLTFAST_WAIT);
        ChangedWhole(f);
        PresentTransitionFrame(f);
    }
}

void PushRight(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    MakeOldCopy(f);
    for (int32_t x = W; WithinBound(x, 0, -s); x -= s) {
        f.scratch.BltFast(W - x, 0, *f.oldCopy, Rect{0, 0, x, H}, DDBLTFAST_WAIT);
        f.scratch.BltFast(0, 0, f.picture, Rect{x, 0, W, H}, DDBLTFAST_WAIT);
        ChangedWhole(f);
        PresentTransitionFrame(f);
    }
}

void PushDown(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    MakeOldCopy(f);
    for (int32_t y = 0; WithinBound(y, H, s); y += s) {
        f.scratch.BltFast(0, 0, f.picture, Rect{0, H - y, W, H}, DDBLTFAST_WAIT);
        f.scratch.BltFast(0, y, *f.oldCopy, Rect{0, 0, W, H - y}, DDBLTFAST_WAIT);
        ChangedWhole(f);
        PresentTransitionFrame(f);
    }
}

void PushUp(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    MakeOldCopy(f);
    for (int32_t y = H; WithinBound(y, 0, -s); y -= s) {
        f.scratch.BltFast(0, y, f.picture, Rect{0, 0, W, H - y}, DDBLTFAST_WAIT);
        f.scratch.BltFast(0, 0, *f.oldCopy, Rect{0, H - y, W, H}, DDBLTFAST_WAIT);
        ChangedWhole(f);
        PresentTransitionFrame(f);
    }
}
