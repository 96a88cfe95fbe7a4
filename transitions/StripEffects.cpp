// Effects 1-12: the new picture comes in strip by strip, each strip copied
// unchanged to its own place over the old screen. Nothing is ever cleared, so
// every frame keeps what the earlier ones revealed.
#include "transitions/TransitionFrame.h"

#include <cstdint>

namespace {
int16_t Half(int16_t v) {
    return static_cast<int16_t>(v / 2);
}
} // namespace

void WipeDown(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    for (int32_t y = 0; WithinBound(y, H, s); y += s) {
        CopyIn(f, 0, y, W, y + s);
        PresentTransitionFrame(f);
    }
}

void WipeUp(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    for (int32_t y = H; WithinBound(y, 0, -s); y -= s) {
        CopyIn(f, 0, y - s, W, y);
        PresentTransitionFrame(f);
    }
}

void WipeRight(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    for (int32_t x = 0; WithinBound(x, W - 1, s); x += s) {
        CopyIn(f, x, 0, x + s, H);
        PresentTransitionFrame(f);
    }
}

void WipeLeft(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    for (int32_t x = W; WithinBound(x, 0, -s); x -= s) {
        CopyIn(f, x - s, 0, x, H);
        PresentTransitionFrame(f);
    }
}

// Each pass reveals the next row of every band of s rows; the last pass
// repeats the first row of each next band, so the picture is whole by then.
void BlindsDown(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    for (int32_t j = 0; WithinBound(j, s, 1); ++j) {
        for (int32_t y = 0; WithinBound(y, H, s); y += s)
            CopyIn(f, 0, y + j, W, y + j + 1);
        PresentTransitionFrame(f);
    }
}

// Bands counted from the bottom edge, rows revealed upward.
void BlindsUp(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step;
    for (int32_t j = 0; WithinBound(j, s, 1); ++j) {
        for (int32_t y = H; WithinBound(y, 0, -s); y -= s)
            CopyIn(f, 0, y - j - 1, W, y - j);
        PresentTransitionFrame(f);
    }
}

void SplitHorizontal(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step, H2 = Half(f.height);
    for (int32_t y = H2; WithinBound(y, 0, -s); y -= s) {
        CopyIn(f, 0, y, W, H2);
        CopyIn(f, 0, H2, W, H - y);
        PresentTransitionFrame(f);
    }
}

void CloseVertical(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step, H2 = Half(f.height);
    for (int32_t y = 0; WithinBound(y, H2, s); y += s) {
        CopyIn(f, 0, 0, W, y);
        CopyIn(f, 0, H - y, W, H);
        PresentTransitionFrame(f);
    }
}

// The box grows on every side until it reaches the top and bottom edges, then
// only sideways.
void BoxOut(TransitionFrame& f) {
    const int32_t H = f.height, s = f.step, H2 = Half(f.height);
    int32_t left = Half(f.width), right = Half(f.width);
    for (int32_t y = H2; WithinBound(y, 0, -s); y -= s) {
        left -= s;
        right += s;
        CopyIn(f, left, y, right, H2);
        CopyIn(f, left, H2, right, H - y);
        PresentTransitionFrame(f);
    }
    while (left > 0) {
        left -= s;
        right += s;
        CopyIn(f, left, 0, right, H2);
        CopyIn(f, left, H2, right, H);
        PresentTransitionFrame(f);
    }
}

void BoxIn(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step, H2 = Half(f.height);
    int32_t lx = 0, rx = W;
    for (int32_t y = 0; WithinBound(y, H2, s); y += s) {
        CopyIn(f, 0, 0, W, y);
        CopyIn(f, 0, H - y, W, H);
        CopyIn(f, lx, y, lx + s, H - y);
        CopyIn(f, rx - s, y, rx, H - y);
        PresentTransitionFrame(f);
        lx += s;
        rx -= s;
    }
}

// The left half runs one step ahead of the right half.
void SplitVertical(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step, W2 = Half(f.width);
    for (int32_t x = W2; WithinBound(x, 0, -s); x -= s) {
        CopyIn(f, x - s, 0, x, H);
        CopyIn(f, W2, 0, W - x, H);
        PresentTransitionFrame(f);
    }
}

void CloseHorizontal(TransitionFrame& f) {
    const int32_t W = f.width, H = f.height, s = f.step, W2 = Half(f.width);
    for (int32_t x = 0; WithinBound(x, W2, s); x += s) {
        CopyIn(f, 0, 0, x, H);
        CopyIn(f, W - x, 0, W, H);
        PresentTransitionFrame(f);
    }
}
