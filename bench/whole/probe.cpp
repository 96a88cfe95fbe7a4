// bench_whole_frames: zorvane-headless with a probe around the host's
// present, so that every frame is timed whole: from the end of one present to
// the end of the next, which is everything the game does for a frame (its
// logic, the passes between frames, the drawing, the trace when on, the
// present itself). The built-in player's own turn (it runs inside the
// headless present) is taken out and reported apart: it is the player, not
// the game.
//
// The anchor is measured in the same process as it runs: at the first frame,
// every AnchorEvery frames and at the end, AnchorCopies copies of one 614,400-byte frame between
// the same two buffers, which stay allocated for the whole run (the first copies warm them and are
// not counted). The frame after such a block is left out of the figures, since the copies have just
// pushed the game's pictures out of the caches.
//
// Usage: bench_whole_frames [zorvane-headless options]   (from the build
// folder, beside data.lib). At exit it writes, to $WHOLE_FRAMES_OUT or else
// stderr, lines of key=value:
//   anchor ns=MEDIAN p10=.. p90=.. samples=N
//   scene name=NAME frames=N mean=NS p50=NS p90=NS p99=NS max=NS
//   all frames=N mean=NS p50=NS p90=NS p99=NS max=NS player=NS [digest=HEX]
// WHOLE_FRAMES_CLOCK=thread times the frames (not the anchor) by the
// thread's own run time instead of the wall clock, leaving out the time the
// machine gave to other work meanwhile (each reading costs a system call).
// WHOLE_FRAMES_DIGEST=1 adds a digest of every frame shown, in order (to tell
// that two builds show the same frames; its time is then in the figures).
//
// The floor: the back buffer counts the pixels it has put back, had copied
// onto it and had filled. For each scene, the frames about its p99 (those
// ranked from 98.5 % to 99.5 % of its frames by time, at least one) and those
// about its median (49.5 % to 50.5 %) are taken, and their median counts
// moved the leanest way there is (and the same for the mean counts of all
// its frames), timed in the same process as the anchor and
// right after its last copies: one memcpy of the bytes put back and copied,
// one memset of the bytes filled, between the anchor's own buffers; warm, and
// cold (after reading 32 MB, four times the shared cache). With
// WHOLE_FRAMES_FLOOR=1 only, lines:
//   floor name=NAME at=p99|p50|mean frames=N putback=PX copied=PX filled=PX lean=NS cold=NS
// WHOLE_FRAMES_LIST=NAME adds a line for every frame of that scene, in order:
//   frame n=INDEX ns=NS putback=PX copied=PX filled=PX
#include "platform/DirectDraw.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <time.h>
#include <tuple>
#include <vector>

extern "C" int32_t __real__ZN4host7PresentEPKtiii(const uint16_t* pixels, int width, int height,
                                                  int pitch);
extern "C" void
__real__ZN9autopilot5FrameERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_(
    const std::string& scene, const std::string& fields);
extern "C" void __real__ZN4host8SetTraceEPKcRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const char* scene, const std::string& fields);

namespace {

using Clock = std::chrono::steady_clock;

// The clock frames are timed by: the wall clock, or the thread's run time.
const bool threadClock = [] {
    const char* how = std::getenv("WHOLE_FRAMES_CLOCK");
    return how && std::strcmp(how, "thread") == 0;
}();

Clock::time_point FrameClock() {
    if (!threadClock) return Clock::now();
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return Clock::time_point(std::chrono::nanoseconds(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec));
}

constexpr size_t FrameBytes = 640 * 480 * 2;
const bool floorWanted = std::getenv("WHOLE_FRAMES_FLOOR") != nullptr;
constexpr int AnchorEvery = 1000;
constexpr int AnchorCopies = 8;
constexpr int AnchorWarmCopies = 32;

// Pixels a frame's drawing moved onto the back buffer.
struct Moved {
    uint32_t putBack = 0, copied = 0, filled = 0;
};

struct Probe {
    std::map<std::string, std::vector<uint32_t>> frames; // scene: nanoseconds per frame
    std::map<std::string, std::vector<Moved>> moved;     // scene: beside frames
    const Surface* counted = nullptr;                    // the back buffer last read
    Surface::Work before{};                              // its counts then
    std::vector<uint32_t> anchor;                        // nanoseconds per copy
    std::string scene = "-";
    Clock::time_point lastEnd{};
    bool started = false;
    bool skipNext = false;
    int64_t count = 0;
    int64_t playerNs = 0;   // the built-in player's turns, all frames
    int64_t playerThis = 0; // ... within the frame being timed
    bool digesting = std::getenv("WHOLE_FRAMES_DIGEST") != nullptr;
    uint64_t digest = 0;
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;

    void Anchor(int copies, bool counted) {
        if (!from) {
            from = static_cast<uint8_t*>(std::aligned_alloc(64, FrameBytes));
            to = static_cast<uint8_t*>(std::aligned_alloc(64, FrameBytes));
            for (size_t i = 0; i < FrameBytes; ++i)
                from[i] = uint8_t(i * 131u);
            std::memset(to, 0, FrameBytes);
        }
        for (int i = 0; i < copies; ++i) {
            const Clock::time_point t0 = Clock::now();
            std::memcpy(to, from, FrameBytes);
            asm volatile("" : : "r"(to) : "memory");
            const Clock::time_point t1 = Clock::now();
            if (counted)
                anchor.push_back(uint32_t(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
        }
    }
};

Probe probe;

struct Figures {
    double mean = 0;
    uint32_t p50 = 0, p90 = 0, p99 = 0, max = 0;
};

// The value at quantile q of sorted v: the smallest value that at least q of
// the values do not exceed.
uint32_t Quantile(const std::vector<uint32_t>& v, double q) {
    if (v.empty()) return 0;
    size_t k = size_t(q * double(v.size()) + 0.999999);
    k = std::clamp<size_t>(k, 1, v.size());
    return v[k - 1];
}

Figures FiguresOf(std::vector<uint32_t> v) {
    Figures f;
    if (v.empty()) return f;
    double sum = 0;
    for (uint32_t x : v)
        sum += x;
    std::sort(v.begin(), v.end());
    f.mean = sum / double(v.size());
    f.p50 = Quantile(v, 0.5);
    f.p90 = Quantile(v, 0.9);
    f.p99 = Quantile(v, 0.99);
    f.max = v.back();
    return f;
}

uint32_t Since(uint64_t now, uint64_t then) {
    return uint32_t(std::min<uint64_t>(now >= then ? now - then : now, UINT32_MAX));
}

// What the back buffer did since the last call.
Moved TakeMoved() {
    const Surface* b = backBuffer.get();
    if (!b) return {};
    const Surface::Work now = b->WorkDone();
    if (b != probe.counted) probe.before = Surface::Work{}; // a new back buffer counts from 0
    const Moved m{Since(now.putBack, probe.before.putBack), Since(now.copied, probe.before.copied),
                  Since(now.filled, probe.before.filled)};
    probe.counted = b;
    probe.before = now;
    return m;
}

// The median count of each kind over the frames ranked lo..hi by time.
Moved MedianMoved(const std::vector<uint32_t>& times, const std::vector<Moved>& moved, double lo,
                  double hi, size_t& n) {
    std::vector<size_t> order(times.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
    const size_t size = order.size();
    size_t first = size_t(lo * double(size)), last = size_t(hi * double(size));
    last = std::clamp<size_t>(last, 1, size);
    first = std::min(first, last - 1);
    n = last - first;
    std::vector<uint32_t> p, c, f;
    for (size_t k = first; k < last; ++k) {
        const Moved& m = moved[order[k]];
        p.push_back(m.putBack);
        c.push_back(m.copied);
        f.push_back(m.filled);
    }
    auto median = [](std::vector<uint32_t>& v) {
        std::sort(v.begin(), v.end());
        return v[(v.size() - 1) / 2];
    };
    return Moved{median(p), median(c), median(f)};
}

// The same counts moved the leanest way: the median of a few tries, warm
// (the buffers' parts used just before), or cold (every cache emptied first
// by reading a block larger than them, as a frame finds its pictures when
// other work on the machine has had the caches).
uint32_t LeanNs(const Moved& m, bool cold) {
    static std::vector<uint64_t> evict;
    if (cold && evict.empty()) evict.assign((32u << 20) / 8, 1);
    const size_t copy = std::min<size_t>(size_t(m.putBack + m.copied) * 2, FrameBytes);
    const size_t fill = std::min<size_t>(size_t(m.filled) * 2, FrameBytes);
    std::vector<uint32_t> tries;
    const int count = cold ? 5 : 2 * AnchorCopies + 1;
    for (int i = 0; i < count; ++i) {
        if (cold) {
            uint64_t sum = 0;
            for (size_t k = 0; k < evict.size(); k += 8) // a word of every cache line
                sum += evict[k];
            asm volatile("" : : "r"(sum) : "memory");
        }
        const Clock::time_point t0 = Clock::now();
        std::memcpy(probe.to, probe.from, copy);
        std::memset(probe.to, i, fill);
        asm volatile("" : : "r"(probe.to) : "memory");
        const Clock::time_point t1 = Clock::now();
        if (cold || i > 0) // the first warm one brings the parts used into the caches
            tries.push_back(
                uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
    }
    return FiguresOf(tries).p50;
}

// A scene's floor lines: its frames about the p99 and the median, and the
// mean of all.
void FloorLines(std::FILE* out, const char* name, const std::vector<uint32_t>& times,
                const std::vector<Moved>& moved) {
    auto line = [&](const char* at, size_t n, const Moved& m) {
        const uint32_t warm = LeanNs(m, false), cold = LeanNs(m, true);
        std::fprintf(out,
                     "floor name=%s at=%s frames=%zu putback=%u copied=%u filled=%u lean=%u "
                     "cold=%u\n",
                     name, at, n, m.putBack, m.copied, m.filled, warm, cold);
    };
    for (const auto& [at, lo, hi] : {std::tuple{"p99", 0.985, 0.995}, {"p50", 0.495, 0.505}}) {
        size_t n = 0;
        const Moved m = MedianMoved(times, moved, lo, hi, n);
        line(at, n, m);
    }
    uint64_t sum[3] = {0, 0, 0};
    for (const Moved& m : moved) {
        sum[0] += m.putBack;
        sum[1] += m.copied;
        sum[2] += m.filled;
    }
    const uint64_t n = moved.size();
    line("mean", n, Moved{uint32_t(sum[0] / n), uint32_t(sum[1] / n), uint32_t(sum[2] / n)});
}

void Report() {
    probe.Anchor(AnchorCopies, true); // a short run has its anchor from both ends
    std::FILE* out = stderr;
    if (const char* path = std::getenv("WHOLE_FRAMES_OUT"))
        if (std::FILE* f = std::fopen(path, "w")) out = f;
    const Figures a = FiguresOf(probe.anchor);
    std::vector<uint32_t> sorted = probe.anchor;
    std::sort(sorted.begin(), sorted.end());
    std::fprintf(out, "anchor ns=%u p10=%u p90=%u samples=%zu\n", a.p50, Quantile(sorted, 0.1),
                 a.p90, probe.anchor.size());
    if (const char* list = std::getenv("WHOLE_FRAMES_LIST")) {
        const std::vector<uint32_t>& times = probe.frames[list];
        const std::vector<Moved>& moved = probe.moved[list];
        for (size_t i = 0; i < times.size() && i < moved.size(); ++i)
            std::fprintf(out, "frame n=%zu ns=%u putback=%u copied=%u filled=%u\n", i, times[i],
                         moved[i].putBack, moved[i].copied, moved[i].filled);
    }
    std::vector<uint32_t> allTimes;
    std::vector<Moved> allMoved;
    for (const auto& [name, times] : probe.frames) {
        const std::vector<Moved>& moved = probe.moved[name];
        if (!floorWanted || times.empty() || moved.size() != times.size()) continue;
        FloorLines(out, name.c_str(), times, moved);
        allTimes.insert(allTimes.end(), times.begin(), times.end());
        allMoved.insert(allMoved.end(), moved.begin(), moved.end());
    }
    if (floorWanted && !allTimes.empty()) FloorLines(out, "(all)", allTimes, allMoved);
    std::vector<uint32_t> all;
    for (const auto& [name, times] : probe.frames) {
        const Figures f = FiguresOf(times);
        std::fprintf(out, "scene name=%s frames=%zu mean=%.0f p50=%u p90=%u p99=%u max=%u\n",
                     name.c_str(), times.size(), f.mean, f.p50, f.p90, f.p99, f.max);
        all.insert(all.end(), times.begin(), times.end());
    }
    const Figures f = FiguresOf(all);
    std::fprintf(out, "all frames=%zu mean=%.0f p50=%u p90=%u p99=%u max=%u player=%lld",
                 all.size(), f.mean, f.p50, f.p90, f.p99, f.max, (long long)probe.playerNs);
    if (probe.digesting) std::fprintf(out, " digest=%016llx", (unsigned long long)probe.digest);
    std::fprintf(out, "\n");
    if (out != stderr) std::fclose(out);
}

} // namespace

extern "C" int32_t __wrap__ZN4host7PresentEPKtiii(const uint16_t* pixels, int width, int height,
                                                  int pitch) {
    if (!probe.started) {
        probe.started = true;
        probe.Anchor(AnchorWarmCopies, false);
        probe.Anchor(AnchorCopies, true);
        std::atexit(Report);
        probe.lastEnd = FrameClock();
        probe.skipNext = true; // the start-up is not a frame
    }
    const std::string scene = probe.scene;
    probe.playerThis = 0;
    if (probe.digesting)
        probe.digest =
            probe.digest * 0x100000001B3ull ^ PictureDigest(pixels, width, height, pitch);
    const int32_t result = __real__ZN4host7PresentEPKtiii(pixels, width, height, pitch);
    const Clock::time_point end = FrameClock();
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(end - probe.lastEnd).count() -
        probe.playerThis;
    const Moved moved = TakeMoved();
    if (!probe.skipNext) {
        probe.frames[scene].push_back(uint32_t(std::clamp<int64_t>(ns, 0, INT32_MAX)));
        probe.moved[scene].push_back(moved);
    }
    probe.skipNext = false;
    probe.lastEnd = end;
    if (++probe.count % AnchorEvery == 0) {
        probe.Anchor(AnchorCopies, true);
        probe.skipNext = true;
        probe.lastEnd = FrameClock();
    }
    return result;
}

extern "C" void
__wrap__ZN9autopilot5FrameERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_(
    const std::string& scene, const std::string& fields) {
    const Clock::time_point t0 = FrameClock();
    __real__ZN9autopilot5FrameERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_(scene,
                                                                                         fields);
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(FrameClock() - t0).count();
    probe.playerThis += ns;
    probe.playerNs += ns;
}

extern "C" void __wrap__ZN4host8SetTraceEPKcRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const char* scene, const std::string& fields) {
    probe.scene = scene && *scene ? scene : "-";
    __real__ZN4host8SetTraceEPKcRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(scene,
                                                                                       fields);
}
