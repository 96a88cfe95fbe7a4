// Transitions under the headless host: how many frames each effect presents,
// what chosen frames show, the closing step and the error exit.
#include "platform/DirectDraw.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"
#include "platform/Timing.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "transitions/DXTransitions.h"
#include "transitions/TransitionFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int ScreenW = 640, ScreenH = 480;

// Old screen and new picture are patterned so that a shifted or misplaced copy
// shows, and never share a value (the old one has the top bit set).
uint16_t OldPixel(int x, int y) {
    return uint16_t(0x8000 | ((x * 3 + y * 5) % 0x8000));
}
uint16_t NewPixel(int x, int y) {
    return uint16_t(1 + (x * 31 + y * 17) % 0x7FFE);
}

using Expected = std::function<uint16_t(int x, int y)>;

// Pixels of a 640 x 480 frame that differ from the expectation; the first
// one is described in `first`.
int Mismatches(const uint16_t* frame, const Expected& expected, std::string* first = nullptr) {
    int count = 0;
    for (int y = 0; y < ScreenH; ++y)
        for (int x = 0; x < ScreenW; ++x)
            if (frame[y * ScreenW + x] != expected(x, y)) {
                if (count++ == 0 && first)
                    *first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
    return count;
}

// The new picture inside [0, w) x [0, h), the old screen elsewhere.
Expected NewInArea(int w, int h) {
    return [=](int x, int y) { return x < w && y < h ? NewPixel(x, y) : OldPixel(x, y); };
}

class TransitionTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(); }

    // Back to the moment before a call: fresh host, generator and display,
    // the old screen in the back buffer.
    void Fresh() {
        headless::Reset();
        ResetRandom();
        InitWindowed(ScreenW, ScreenH);
        uint16_t* p = backBuffer->Pixels();
        for (int y = 0; y < ScreenH; ++y)
            for (int x = 0; x < ScreenW; ++x)
                p[y * ScreenW + x] = OldPixel(x, y);
        picture = std::make_unique<Surface>(ScreenW, ScreenH);
        uint16_t* q = picture->Pixels();
        for (int y = 0; y < ScreenH; ++y)
            for (int x = 0; x < ScreenW; ++x)
                q[y * ScreenW + x] = NewPixel(x, y);
    }

    // Frames presented by one call.
    int32_t Run(int32_t effect, int16_t w, int16_t h, int16_t s, int16_t delayMs = 0) {
        const int32_t before = headless::FrameCount();
        RunTransition(effect, *picture, w, h, s, delayMs);
        return headless::FrameCount() - before;
    }

    // What frame n of a call showed: the window is closed right after it, so
    // the call stops inside its next present.
    std::vector<uint16_t> FrameAt(int32_t effect, int16_t w, int16_t h, int16_t s, int32_t n) {
        headless::SetUntil(headless::FrameCount() + n);
        EXPECT_THROW(RunTransition(effect, *picture, w, h, s, 0), WindowClosed);
        return headless::LastFrame();
    }

    std::unique_ptr<Surface> picture;
};

// ---- frame counts at 640 x 480, step 10 ----

struct CountCase {
    int32_t effect;
    int32_t frames; // before the closing step
    bool closing;
};

class TransitionCountTest : public TransitionTest,
                            public ::testing::WithParamInterface<CountCase> {};

TEST_P(TransitionCountTest, PresentsItsFramesAndEndsOnTheNewPicture) {
    const CountCase& c = GetParam();
    EXPECT_EQ(Run(c.effect, ScreenW, ScreenH, 10), c.frames + (c.closing ? 1 : 0));
    std::string where;
    EXPECT_EQ(Mismatches(backBuffer->Pixels(), NewPixel, &where), 0) << "back buffer at " << where;
    EXPECT_EQ(Mismatches(headless::LastFrame().data(), NewPixel, &where), 0)
        << "presented frame at " << where;
}

INSTANTIATE_TEST_SUITE_P(
    Effects, TransitionCountTest,
    ::testing::Values(CountCase{1, 49, true}, CountCase{2, 49, true}, CountCase{3, 64, true},
                      CountCase{4, 65, true}, CountCase{5, 11, false}, CountCase{6, 11, true},
                      CountCase{7, 25, true}, CountCase{8, 25, true}, CountCase{9, 32, true},
                      CountCase{10, 25, true}, CountCase{11, 33, true}, CountCase{12, 33, true},
                      CountCase{13, 49, true}, CountCase{14, 48, true}, CountCase{15, 65, true},
                      CountCase{16, 429, true}, CountCase{17, 100, true}, CountCase{18, 132, true},
                      CountCase{19, 3308, true}, CountCase{20, 65, true}, CountCase{21, 65, true},
                      CountCase{22, 49, true}, CountCase{23, 49, true},
                      // not an effect: a cut, the closing step alone
                      CountCase{0, 0, true}, CountCase{TransitionEffectCount + 1, 0, true},
                      CountCase{-1, 0, true}),
    [](const ::testing::TestParamInfo<CountCase>& info) {
        const int32_t e = info.param.effect;
        return e < 0 ? "EffectMinus" + std::to_string(-e) : "Effect" + std::to_string(e);
    });

// ---- single frames that show the geometry ----

struct FrameCase {
    const char* name;
    int32_t effect;
    int16_t w, h, s;
    int32_t frame;     // the frame looked at, counted from 1
    int32_t allFrames; // frames of the whole call, closing step included
    Expected shows;
};

TEST_F(TransitionTest, ChosenFramesShowTheirGeometry) {
    const auto box = [](int x0, int x1, int y0, int y1) -> Expected {
        return [=](int x, int y) {
            return x >= x0 && x < x1 && y >= y0 && y < y1 ? NewPixel(x, y) : OldPixel(x, y);
        };
    };
    const FrameCase cases[] = {
        // a strip taller than the area reaches past its bottom: not copied
        {"wipe down, step past the height", 1, 640, 480, 500, 1, 2, box(0, 0, 0, 0)},
        // with bands of one row the first pass already shows everything
        {"blinds with step 1", 5, 640, 480, 1, 1, 2, NewPixel},
        {"box out after its vertical growth", 9, 640, 480, 10, 25, 33, box(70, 570, 0, 480)},
        {"split open at x = 160", 11, 640, 480, 10, 17, 34, box(150, 480, 0, 480)},
        // the height runs out first: the old picture is gone while w = 160
        {"shrink on a wide area", 14, 640, 100, 10, 10, 11, NewInArea(640, 100)},
        // four rings, the 2 x 2 centre blocks left for the closing step
        {"spiral on 100 x 100", 19, 100, 100, 10, 112, 113,
         [](int x, int y) {
             const bool centre = x >= 40 && x < 60 && y >= 40 && y < 60;
             return x < 100 && y < 100 && !centre ? NewPixel(x, y) : OldPixel(x, y);
         }},
        {"push left, halfway", 20, 640, 480, 10, 33, 66,
         [](int x, int y) { return x < 320 ? OldPixel(x + 320, y) : NewPixel(x - 320, y); }},
        {"push left at x = W", 20, 640, 480, 10, 65, 66, NewPixel},
        {"push right, halfway", 21, 640, 480, 10, 33, 66,
         [](int x, int y) { return x < 320 ? NewPixel(x + 320, y) : OldPixel(x - 320, y); }},
        {"push down, halfway", 22, 640, 480, 10, 25, 50,
         [](int x, int y) { return y < 240 ? NewPixel(x, y + 240) : OldPixel(x, y - 240); }},
        {"push up, halfway", 23, 640, 480, 10, 25, 50,
         [](int x, int y) { return y < 240 ? OldPixel(x, y + 240) : NewPixel(x, y - 240); }},
        // the card's first half ends folded to nothing on black
        {"card flip, folded", 18, 640, 480, 10, 33, 133, [](int, int) { return uint16_t(0); }},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        EXPECT_EQ(Run(c.effect, c.w, c.h, c.s), c.allFrames);
        Fresh();
        const std::vector<uint16_t> frame = FrameAt(c.effect, c.w, c.h, c.s, c.frame);
        std::string where;
        EXPECT_EQ(Mismatches(frame.data(), c.shows, &where), 0) << "first at " << where;
    }
}

TEST_F(TransitionTest, SmallAreasEndOnTheNewPictureAndLeaveTheRestAlone) {
    struct Case {
        int32_t effect;
        int16_t w, h, s;
    };
    // sizes that are not multiples of the step, and tiny ones
    const Case cases[] = {{1, 65, 35, 10},  {2, 65, 35, 10},  {5, 65, 35, 10},  {6, 65, 35, 10},
                          {9, 65, 35, 10},  {13, 65, 35, 10}, {14, 7, 3, 2},    {15, 65, 35, 10},
                          {16, 65, 35, 10}, {17, 65, 35, 10}, {18, 65, 35, 10}, {19, 65, 35, 10},
                          {21, 65, 35, 10}, {23, 65, 35, 10}, {13, 3, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("effect " + std::to_string(c.effect) + " on " + std::to_string(c.w) + " x " +
                     std::to_string(c.h));
        Fresh();
        Run(c.effect, c.w, c.h, c.s);
        std::string where;
        EXPECT_EQ(Mismatches(backBuffer->Pixels(), NewInArea(c.w, c.h), &where), 0) << where;
        EXPECT_EQ(Mismatches(headless::LastFrame().data(), NewInArea(c.w, c.h), &where), 0)
            << where;
    }
}

// Effect 13 reveals the blocks of a table shuffled by plain draws, k entries
// of a table row per frame; with k = 1 (an area under 10 wide) each frame
// also takes the next entry along.
TEST_F(TransitionTest, RandomBlocksFollowTheShuffledTable) {
    constexpr int W = 8, H = 6, s = 2, cols = W / s, rows = H / s;
    // The table as the generator shuffles it, replayed here.
    std::vector<std::pair<int, int>> table((cols + 1) * (rows + 1)); // block (column, row)
    auto at = [&](int c, int r) -> std::pair<int, int>& { return table[c * (rows + 1) + r]; };
    for (int c = 0; c <= cols; ++c)
        for (int r = 0; r <= rows; ++r)
            at(c, r) = {c, r};
    ResetRandom();
    for (int i = 0; i < (2 * rows + 1) * (2 * cols + 1); ++i) {
        const float u1 = Rnd(), u2 = Rnd(), u3 = Rnd(), u4 = Rnd();
        std::swap(at(int(std::nearbyint(u1 * cols)), int(std::nearbyint(u3 * rows))),
                  at(int(std::nearbyint(u2 * cols)), int(std::nearbyint(u4 * rows))));
    }

    std::set<std::pair<int, int>> shown;
    int frame = 0;
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= cols; ++c) {
            shown.insert(at(c, r));
            if (c + 1 <= cols) shown.insert(at(c + 1, r));
            ++frame;
            SCOPED_TRACE("frame " + std::to_string(frame));
            Fresh();
            const std::vector<uint16_t> got = FrameAt(13, W, H, s, frame);
            const Expected expected = [&](int x, int y) {
                const bool inArea = x < W && y < H;
                return inArea && shown.count({x / s, y / s}) ? NewPixel(x, y) : OldPixel(x, y);
            };
            EXPECT_EQ(Mismatches(got.data(), expected), 0);
        }
    }
    Fresh();
    EXPECT_EQ(Run(13, W, H, s), frame + 1);
}

// The grown picture is squeezed into a centred box; at w = h = 480 it spans
// the full height and columns [80, 560).
TEST_F(TransitionTest, GrowingPictureFillsItsCentredBox) {
    const std::vector<uint16_t> frame = FrameAt(15, ScreenW, ScreenH, 10, 49);
    int oldOutside = 0, newInside = 0;
    for (int y = 0; y < ScreenH; ++y)
        for (int x = 0; x < ScreenW; ++x) {
            const uint16_t p = frame[y * ScreenW + x];
            if (x < 80 || x >= 560)
                oldOutside += p == OldPixel(x, y);
            else
                newInside += !(p & 0x8000); // new pixels have the top bit clear
        }
    EXPECT_EQ(oldOutside, 160 * ScreenH);
    EXPECT_EQ(newInside, 480 * ScreenH);
}

TEST_F(TransitionTest, EveryPresentedFrameIsFollowedByTheDelay) {
    struct Case {
        int32_t effect;
        int16_t delayMs;
        uint32_t frames;
    };
    const Case cases[] = {{0, 250, 1}, {5, 30, 11}, {1, 7, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE("effect " + std::to_string(c.effect));
        Fresh();
        headless::KeepTrace(true);
        const uint32_t start = timeGetTime();
        Run(c.effect, ScreenW, ScreenH, 10, c.delayMs);
        EXPECT_GE(timeGetTime() - start, c.frames * uint32_t(c.delayMs));
        ASSERT_EQ(headless::TraceLines().size(), c.frames);
        for (const std::string& line : headless::TraceLines())
            EXPECT_NE(line.find(" scene=intro"), std::string::npos) << line;
    }
}

// Over the whole screen the effects draw in the back buffer, over less each
// frame goes to it only where the effect wrote (a write left unnoted leaves
// the last frame showing there). Every effect's frames, and those of a
// second transition after it, are the frames built apart and copied whole.
TEST_F(TransitionTest, FramesDrawnInPlaceOrCopiedWhereTheyChangedAreTheWholeFrames) {
    const auto digests = [&](int32_t effect, int16_t w, int16_t h, bool apart) {
        Fresh();
        BuildTransitionFramesApart(apart);
        KeepFrameDigests(true);
        RunTransition(effect, *picture, w, h, 10, 0);
        // the old screen now the new picture, and the old one brought back
        std::unique_ptr<Surface> old = std::make_unique<Surface>(ScreenW, ScreenH);
        uint16_t* q = old->Pixels();
        for (int y = 0; y < ScreenH; ++y)
            for (int x = 0; x < ScreenW; ++x)
                q[y * ScreenW + x] = OldPixel(x, y);
        RunTransition(effect % TransitionEffectCount + 1, *old, w, h, 10, 0);
        std::vector<uint64_t> all = FrameDigests();
        KeepFrameDigests(false);
        BuildTransitionFramesApart(false);
        return all;
    };
    for (int32_t effect = 1; effect <= TransitionEffectCount; ++effect)
        for (const auto& [w, h] : {std::pair<int16_t, int16_t>{ScreenW, ScreenH}, {65, 35}}) {
            SCOPED_TRACE("effect " + std::to_string(effect) + " on " + std::to_string(w) + " x " +
                         std::to_string(h));
            const std::vector<uint64_t> apart = digests(effect, w, h, true);
            const std::vector<uint64_t> drawn = digests(effect, w, h, false);
            ASSERT_EQ(drawn.size(), apart.size());
            for (size_t i = 0; i < apart.size(); ++i)
                ASSERT_EQ(drawn[i], apart[i]) << "frame " << i + 1;
        }
}

// The work given for the first frame runs once, right after it is shown,
// inside its delay; what it throws comes out of the call as it was thrown.
TEST_F(TransitionTest, WorkWhileTheFirstFrameShows) {
    const auto stamps = [&](const std::function<void()>& work) {
        Fresh();
        headless::KeepTrace(true);
        RunTransition(5, *picture, ScreenW, ScreenH, 10, 30, work);
        std::vector<long> t;
        for (const std::string& line : headless::TraceLines())
            t.push_back(std::stol(line.substr(line.find(" t=") + 3)));
        return t;
    };
    const std::vector<long> without = stamps({});
    int runs = 0;
    int32_t shownBefore = -1;
    const std::vector<long> with = stamps([&] {
        ++runs;
        shownBefore = headless::FrameCount();
        Delay(12); // the work takes 12 ms or more of the frame's 30
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shownBefore, 1);
    // every frame at its time, as without the work
    EXPECT_EQ(with, without);
    EXPECT_EQ(with.size(), 11u);

    Fresh();
    try {
        RunTransition(15, *picture, ScreenW, ScreenH, 10, 10,
                      [] { throw PlatformError(DDERR_GENERIC, "no sound"); });
        FAIL() << "the call returned";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.description, "no sound");
    }
    EXPECT_EQ(headless::FrameCount(), 1);
    EXPECT_TRUE(headless::MessageBoxes().empty());
    EXPECT_NE(backBuffer, nullptr); // the display is not closed for it
}

// A scratch surface that cannot be created ends the program: the display is
// closed and a message box gives the code and its description.
TEST_F(TransitionTest, SurfaceThatCannotBeCreatedEndsTheProgram) {
    const int32_t before = headless::FrameCount();
    try {
        RunTransition(1, *picture, 0, ScreenH, 10, 0);
        FAIL() << "the call returned";
    } catch (const ProcessEnd& end) {
        EXPECT_EQ(end.status, 1);
    }
    EXPECT_EQ(headless::FrameCount(), before);
    EXPECT_EQ(backBuffer, nullptr);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const std::string prefix = "Zorvane: " + std::to_string(DDERR_INVALIDPARAMS) + ": ";
    const std::string& box = headless::MessageBoxes()[0];
    EXPECT_EQ(box.rfind(prefix, 0), 0u) << box;
    EXPECT_GT(box.size(), prefix.size()) << "no description: " << box;
}

} // namespace
