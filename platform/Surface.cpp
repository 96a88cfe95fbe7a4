#include "platform/Surface.h"

#include "platform/PlatformError.h"

#include <algorithm>
#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstddef>
#include <cstring>
#include <new>

namespace {

bool Inside(const Rect& r, int32_t width, int32_t height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height &&
           r.left < r.right && r.top < r.bottom;
}

// Nearest-neighbour source index for each of `count` destination positions
// sampling `span` source positions from `first`; the centre of each
// destination pixel picks its source pixel, so equal sizes copy exactly.
std::vector<int32_t> SampleMap(int32_t first, int32_t span, int32_t count, bool reversed) {
    std::vector<int32_t> map(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t k = static_cast<int32_t>((int64_t(2 * i + 1) * span) / (int64_t(2) * count));
        map[static_cast<size_t>(i)] = first + (reversed ? span - 1 - k : k);
    }
    return map;
}

// The generic copy of the Blt family: srcRect of src, mirrored and scaled
// into dstRect of dst, each pixel combined by `put`.
template <class Put>
void ScaledCopy(uint16_t* dst, int32_t dstPitch, const Rect& dr, const uint16_t* src,
                int32_t srcPitch, const Rect& sr, bool flipX, bool flipY, Put put) {
    const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const std::vector<int32_t> cols = SampleMap(sr.left, sr.right - sr.left, dw, flipX);
    const std::vector<int32_t> rows = SampleMap(sr.top, sr.bottom - sr.top, dh, flipY);
    for (int32_t j = 0; j < dh; ++j) {
        uint16_t* d = dst + size_t(dr.top + j) * size_t(dstPitch) + dr.left;
        const uint16_t* s = src + size_t(rows[size_t(j)]) * size_t(srcPitch);
        for (int32_t i = 0; i < dw; ++i)
            put(d[i], s[cols[size_t(i)]]);
    }
}

// The row operations below work eight pixels at a time. Each is idempotent
// (doing it twice on a pixel gives what doing it once does), so a row that is
// not a multiple of eight ends with one more step over its last eight pixels,
// overlapping the step before, instead of a pixel-by-pixel tail. That last
// step reads the destination before the others write it: a read of what was
// just written in part would wait for the write.
#if defined(__SSE2__)
using Eight = __m128i;
inline Eight Load(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint16_t* p, Eight v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline Eight Or(Eight a, Eight b) {
    return _mm_or_si128(a, b);
}
#else
struct Eight {
    uint64_t lo, hi;
};
inline Eight Load(const uint16_t* p) {
    Eight v;
    std::memcpy(&v, p, 16);
    return v;
}
inline void Store(uint16_t* p, Eight v) {
    std::memcpy(p, &v, 16);
}
inline Eight Or(Eight a, Eight b) {
    return Eight{a.lo | b.lo, a.hi | b.hi};
}
#endif

// dst |= src over n pixels.
inline void OrRow(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t n) {
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i)
            d[i] = static_cast<uint16_t>(d[i] | s[i]);
        return;
    }
    const Eight last = Or(Load(d + n - 8), Load(s + n - 8));
    for (int32_t i = 0; i + 8 <= n; i += 8)
        Store(d + i, Or(Load(d + i), Load(s + i)));
    Store(d + n - 8, last);
}

// dst = src over n pixels, except where src holds the key colour.
inline void KeyedRow(uint16_t* __restrict d, const uint16_t* __restrict s, uint16_t key,
                     int32_t n) {
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128i k = _mm_set1_epi16(static_cast<short>(key));
        auto step = [&](int32_t i) {
            const __m128i sv = Load(s + i);
            const __m128i hole = _mm_cmpeq_epi16(sv, k);
            return _mm_or_si128(_mm_and_si128(hole, Load(d + i)), _mm_andnot_si128(hole, sv));
        };
        const __m128i last = step(n - 8);
        for (int32_t i = 0; i + 8 <= n; i += 8)
            Store(d + i, step(i));
        Store(d + n - 8, last);
        return;
    }
#endif
    for (int32_t i = 0; i < n; ++i)
        if (s[i] != key) d[i] = s[i];
}

// A keyed span whose row holds no key pixel from its first to its end, so
// that a plain copy does (sides are at most 16384: the end fits below it).
constexpr uint32_t Solid = 0x8000;
inline int32_t SpanFirst(uint32_t span) {
    return int32_t(span >> 16);
}
inline int32_t SpanEnd(uint32_t span) {
    return int32_t(span & 0x7FFF);
}

// The rows of a keyed copy: row j's span of the source clipped to
// left..right, from src + j * srcPitch to dst + j * dstPitch (both pointing
// at column 0 of their first row).
struct KeyedCopy {
    uint16_t* dst;
    int32_t dstPitch;
    const uint16_t* src;
    int32_t srcPitch;
    const uint32_t* spans;
    int32_t left, right, h;
    uint16_t key;
};

#if defined(__GNUC__) && defined(__x86_64__)
#define ZV_WIDE_ROWS 1
#include <immintrin.h>
// Sixteen pixels a step where the processor has them (asked once).
bool HaveWideRows() {
    __builtin_cpu_init(); // this runs among the static initialisers
    return __builtin_cpu_supports("avx2");
}
const bool haveWideRows = HaveWideRows();
bool wideRows = haveWideRows;

// One row of n pixels from s to d, sixteen a step; the last step may
// overlap the one before it (the source is only read).
__attribute__((target("avx2"))) inline void CopyRowWide(uint16_t* d, const uint16_t* s, int32_t n) {
    if (n >= 16) {
        int32_t i = 0;
        for (; i + 32 <= n; i += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 16), b);
        }
        if (i + 16 <= n) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
            i += 16;
        }
        if (i < n)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 16),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + n - 16)));
    } else if (n >= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 8),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 8)));
    } else {
        for (int32_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}

// Rows top..bottom of columns left..right from src to dst, both of one pitch,
// sixteen pixels a step without a call per row: what a frame puts back is
// mostly short rows (a ship, a glyph line), where a call costs as much as
// the copy.
__attribute__((target("avx2"))) void CopyBlockWide(uint16_t* dst, const uint16_t* src,
                                                   int32_t pitch, const Rect& r) {
    const int32_t n = r.right - r.left;
    const size_t step = size_t(pitch);
    uint16_t* d = dst + size_t(r.top) * step + size_t(r.left);
    const uint16_t* s = src + size_t(r.top) * step + size_t(r.left);
    for (int32_t y = r.top; y < r.bottom; ++y, d += step, s += step) {
        CopyRowWide(d, s, n);
    }
}

__attribute__((target("avx2"))) void KeyedRowsWide(const KeyedCopy& c) {
    const __m256i k16 = _mm256_set1_epi16(static_cast<short>(c.key));
    const __m128i k8 = _mm_set1_epi16(static_cast<short>(c.key));
    // Held apart from c, which the stores below might otherwise be taken to
    // change.
    const uint32_t* const spans = c.spans;
    const int32_t left = c.left, right = c.right, h = c.h;
    const size_t dstPitch = size_t(c.dstPitch), srcPitch = size_t(c.srcPitch);
    uint16_t* d0 = c.dst;
    const uint16_t* s0 = c.src;
    const uint16_t key = c.key;
    for (int32_t j = 0; j < h; ++j, d0 += dstPitch, s0 += srcPitch) {
        const uint32_t span = spans[j];
        const int32_t first = std::max(SpanFirst(span), left);
        const int32_t end = std::min(SpanEnd(span), right);
        const int32_t n = end - first;
        if (n <= 0) continue;
        uint16_t* d = d0 + first;
        const uint16_t* s = s0 + first;
        if (span & Solid) {
            CopyRowWide(d, s, n); // nothing to leave out: a plain copy
        } else if (n >= 16) {
            // (A lambda would not take this function's instruction set along.)
#define ZV_STEP16(i)                                                                               \
    _mm256_blendv_epi8(                                                                            \
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + (i))),                             \
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + (i))),                             \
        _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + (i))), k16))
            const __m256i last = ZV_STEP16(n - 16);
            for (int32_t i = 0; i + 16 <= n; i += 16)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), ZV_STEP16(i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 16), last);
#undef ZV_STEP16
        } else if (n >= 8) {
#define ZV_STEP8(i)                                                                                \
    _mm_blendv_epi8(                                                                               \
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + (i))),                                \
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + (i))),                                \
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + (i))), k8))
            const __m128i last = ZV_STEP8(n - 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), ZV_STEP8(0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 8), last);
#undef ZV_STEP8
        } else {
            for (int32_t i = 0; i < n; ++i)
                if (s[i] != key) d[i] = s[i];
        }
    }
}
#endif

// dst = src over n pixels; short rows without a call.
inline void CopyRow(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t n) {
    if (n > 64) {
        std::memcpy(d, s, size_t(n) * 2);
    } else if (n >= 8) {
        // Loads before stores: the last step may overlap the one before it.
        int32_t i = 0;
        for (; i + 8 <= n; i += 8)
            Store(d + i, Load(s + i));
        if (i < n) Store(d + n - 8, Load(s + n - 8));
    } else {
        for (int32_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}

// A copy of part of a surface, for copies whose source is the destination.
Surface Snapshot(const Surface& src, const Rect& r) {
    Surface copy(r.right - r.left, r.bottom - r.top);
    uint16_t* d = copy.Pixels();
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(d + size_t(y - r.top) * size_t(copy.Pitch()),
                    src.Pixels() + size_t(y) * size_t(src.Pitch()) + r.left,
                    size_t(r.right - r.left) * 2);
    if (src.HasColorKey()) copy.SetColorKey(src.ColorKey());
    return copy;
}

Rect Shifted(const Rect& r) {
    return Rect{0, 0, r.right - r.left, r.bottom - r.top};
}

int64_t Area(const Rect& r) {
    return int64_t(r.right - r.left) * int64_t(r.bottom - r.top);
}

// Rows top..bottom of columns left..right from src to dst, both of one pitch.
void CopyBlock(uint16_t* dst, const uint16_t* src, int32_t pitch, const Rect& r) {
    const int32_t n = r.right - r.left;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const size_t at = size_t(y) * size_t(pitch) + size_t(r.left);
        CopyRow(dst + at, src + at, n);
    }
}

bool partialRestore = true;
// Surfaces are made on more than one thread (pictures are decoded ahead).
std::atomic<uint64_t> lastStamp{0};

// Past this many rectangles a frame has drawn nearly everywhere anyway.
constexpr size_t MaxWritten = 512;
// A new rectangle is merged into one of the last few when their bounding box
// is no larger than the two apart: glyphs in a row, puffs of one cloud.
constexpr size_t MergeLookBack = 4;

} // namespace

uint64_t Surface::FreshStamp::Next() {
    return ++lastStamp;
}

bool Surface::SetWideRows(bool on) {
#if defined(ZV_WIDE_ROWS)
    wideRows = on && haveWideRows;
    return wideRows;
#else
    (void)on;
    return false;
#endif
}

void Surface::SetPartialRestore(bool on) {
    partialRestore = on;
}

bool Surface::PartialRestore() {
    return partialRestore;
}

void Surface::Wrote(const Rect& r, const Copied* copy) {
    if (!kept_.empty()) Uncover(r);
    Touch();
    if (baseStamp_ == 0) return;
    const size_t n = written_.size();
    bool merged = false;
    for (size_t i = n; i > 0 && i + MergeLookBack > n && !merged; --i) {
        Rect& old = written_[i - 1];
        // A copy drawn over inside (ships across a portal) keeps its name:
        // it may be left in place and made again there at the next whole copy.
        // So does one a much smaller copy is drawn over in part (a ship
        // half over the portal): merged, the two would be put back and
        // drawn again whole every frame.
        if (copied_[i - 1].from != 0 && ((r.left >= old.left && r.top >= old.top &&
                                          r.right <= old.right && r.bottom <= old.bottom) ||
                                         (copied_[i - 1].source && 4 * Area(r) <= Area(old))))
            continue;
        const Rect both = Union(old, r);
        if (Area(both) <= Area(old) + Area(r)) {
            writtenArea_ += Area(both) - Area(old);
            old = both;
            copied_[i - 1].from = 0;
            merged = true;
        }
    }
    if (!merged) {
        written_.push_back(r);
        copied_.push_back(copy ? *copy : Copied{});
        writtenArea_ += Area(r);
    }
    // Rectangles that add up to the whole surface cost more to put back one
    // by one than the whole copy does.
    if (written_.size() > MaxWritten || writtenArea_ >= int64_t(width_) * height_) WroteAnywhere();
}

namespace {

// Rows top..bottom of columns left..right from src to dst, both of one pitch,
// the widest way the processor has.
void PutBack(uint16_t* dst, const uint16_t* src, int32_t pitch, const Rect& r) {
#if defined(ZV_WIDE_ROWS)
    if (wideRows) {
        CopyBlockWide(dst, src, pitch, r);
        return;
    }
#endif
    CopyBlock(dst, src, pitch, r);
}

bool Meet(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Past this many rectangles in a frame, none is kept (each is checked
// against all the others).
constexpr size_t MaxKeptCheck = 64;

} // namespace

std::atomic<const Surface*> Surface::keptOverAny{nullptr};
std::atomic<Surface*> Surface::keeper{nullptr};

void Surface::SettleKeeper() {
    if (Surface* k = keeper) k->Settle();
}

void Surface::Settle() const {
    Surface& self = const_cast<Surface&>(*this);
    for (const Kept& k : kept_) {
        PutBack(self.pixels_.data(), keptOver_->pixels_.data(), width_, k.rect);
        work_.putBack += uint64_t(Area(k.rect));
    }
    kept_.clear();
    if (keeper == this) {
        keeper = nullptr;
        keptOverAny.store(nullptr, std::memory_order_relaxed);
    }
}

void Surface::Uncover(const Rect& r) {
    for (size_t i = 0; i < kept_.size();) {
        if (Meet(kept_[i].rect, r)) {
            PutBack(pixels_.data(), keptOver_->pixels_.data(), width_, kept_[i].rect);
            work_.putBack += uint64_t(Area(kept_[i].rect));
            kept_[i] = kept_.back();
            kept_.pop_back();
        } else {
            ++i;
        }
    }
    if (kept_.empty()) Settle();
}

bool Surface::FoundKept(const Rect& r, const Copied& copy) {
    for (size_t i = 0; i < kept_.size(); ++i) {
        const Kept& k = kept_[i];
        if (!(k.rect == r) || k.copy.from != copy.from || !(k.copy.srcRect == copy.srcRect) ||
            k.copy.kind != copy.kind)
            continue;
        // Done already: it counts as written again, for the next frame.
        kept_[i] = kept_.back();
        kept_.pop_back();
        if (kept_.empty()) Settle();
        Wrote(r, &copy);
        return true;
    }
    return false;
}

std::atomic<Surface*> Surface::tracker{nullptr};

void Surface::ForgetSource(const Surface* source) {
    for (Copied& c : copied_)
        if (c.source == source) c.source = nullptr;
}

void Surface::ForgetSources() {
    for (Copied& c : copied_)
        c.source = nullptr;
}

void Surface::TakeWhole(const Surface& src) {
    src.Pixels(); // what it keeps of its own goes back first
    Touch();
    if (partialRestore && baseStamp_ != 0 && baseStamp_ == src.stamp_.value) {
        // Unchanged since it was taken: only what was drawn over it goes back,
        // but for the copies that may be made again: one that lay alone stays
        // as it is; one drawn over in part (a portal the ships fly across)
        // stays too, and is made again where the others are put back.
        if (!kept_.empty()) Settle();
        const size_t n = written_.size();
        keep_.assign(n, 0); // 0 put back, 1 alone, 2 made again in part
        if (n <= MaxKeptCheck) {
            // Which rectangles meet another (each pair looked at once).
            met_.assign(n, 0);
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j)
                    if (Meet(written_[i], written_[j])) met_[i] = met_[j] = 1;
            for (size_t i = 0; i < n; ++i) {
                const Copied& c = copied_[i];
                if (c.from == 0) continue;
                if (!met_[i])
                    keep_[i] = 1;
                else if (c.source && c.source->stamp_.value == c.from)
                    keep_[i] = 2;
            }
            // Two made again in part must not meet (each would spoil the
            // other): of two that do, the one drawn first stays.
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n && keep_[i] == 2; ++j)
                    if (keep_[j] == 2 && Meet(written_[i], written_[j])) keep_[j] = 3;
        }
        for (size_t i = 0; i < n; ++i)
            if (keep_[i] != 1 && keep_[i] != 2) {
                PutBack(pixels_.data(), src.pixels_.data(), width_, written_[i]);
                work_.putBack += uint64_t(Area(written_[i]));
            }
        // Made again where something else was put back, unrecorded.
        baseStamp_ = 0;
        for (size_t i = 0; i < n; ++i) {
            if (keep_[i] != 2) continue;
            const Rect& k = written_[i];
            const Copied& c = copied_[i];
            for (size_t j = 0; j < n; ++j) {
                if (keep_[j] == 1 || keep_[j] == 2 || !Meet(k, written_[j])) continue;
                const Rect& e = written_[j];
                const Rect part{std::max(k.left, e.left), std::max(k.top, e.top),
                                std::min(k.right, e.right), std::min(k.bottom, e.bottom)};
                const Rect from{
                    c.srcRect.left + part.left - k.left, c.srcRect.top + part.top - k.top,
                    c.srcRect.left + part.right - k.left, c.srcRect.top + part.bottom - k.top};
                if (c.kind == CopyKind::Or)
                    BltOr(part, *c.source, from);
                else
                    BltFast(part.left, part.top, *c.source, from,
                            c.kind == CopyKind::Keyed ? DDBLTFAST_SRCCOLORKEY : 0);
            }
        }
        for (size_t i = 0; i < n; ++i)
            if (keep_[i] == 1 || keep_[i] == 2) kept_.push_back(Kept{written_[i], copied_[i]});
        if (!kept_.empty()) {
            if (Surface* k = keeper; k && k != this) k->Settle();
            keeper = this;
            keptOver_ = &src;
            keptOverAny.store(&src, std::memory_order_relaxed);
        }
    } else {
        kept_.clear();
        std::memcpy(pixels_.data(), src.pixels_.data(), pixels_.size() * 2);
        work_.copied += pixels_.size();
    }
    if (Surface* t = tracker; t != this) {
        if (t) t->ForgetSources();
        tracker = this;
    }
    baseStamp_ = src.stamp_.value;
    written_.clear();
    copied_.clear();
    writtenArea_ = 0;
}

Surface::Surface(int32_t width, int32_t height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0)
        throw PlatformError(DDERR_INVALIDPARAMS, "Surface size must be at least 1 x 1");
    if (width > MaxSurfaceSide || height > MaxSurfaceSide)
        throw PlatformError(DDERR_OUTOFVIDEOMEMORY, "Surface too large");
    try {
        pixels_.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        throw PlatformError(DDERR_OUTOFVIDEOMEMORY, "Out of memory for a surface");
    }
}

Surface::Surface(const Surface& other)
    : width_((other.Pixels(), other.width_)), height_(other.height_), pixels_(other.pixels_),
      hasKey_(other.hasKey_), key_(other.key_), keyedSpans_(other.keyedSpans_),
      keyedValid_(other.keyedValid_), litSpans_(other.litSpans_), spansValid_(other.spansValid_),
      baseStamp_(other.baseStamp_), written_(other.written_), writtenArea_(other.writtenArea_),
      copied_(other.copied_) {
    ForgetSources(); // only the tracker's sources are known to live
}

Surface& Surface::operator=(const Surface& other) {
    if (this == &other) return *this;
    other.Pixels(); // what it keeps goes back first
    if (!kept_.empty()) Settle();
    Touch();
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    hasKey_ = other.hasKey_;
    key_ = other.key_;
    keyedSpans_ = other.keyedSpans_;
    keyedValid_ = other.keyedValid_;
    litSpans_ = other.litSpans_;
    spansValid_ = other.spansValid_;
    baseStamp_ = other.baseStamp_;
    written_ = other.written_;
    writtenArea_ = other.writtenArea_;
    copied_ = other.copied_;
    if (tracker != this) ForgetSources();
    return *this;
}

Surface::~Surface() {
    if (tracker == this)
        tracker = nullptr;
    else if (Surface* t = tracker; usedAsSource_ && t)
        t->ForgetSource(this);
    if (keeper == this) {
        keeper = nullptr;
        keptOverAny.store(nullptr, std::memory_order_relaxed);
    } else if (this == keptOverAny.load(std::memory_order_relaxed)) {
        SettleKeeper();
    }
}

uint16_t* Surface::Pixels() {
    WroteAnywhere();
    return pixels_.data();
}

uint16_t* Surface::PixelsWithin(const Rect& r) {
    const Rect on{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width_),
                  std::min(r.bottom, height_)};
    if (on.left < on.right && on.top < on.bottom)
        Wrote(on);
    else
        Touch();
    return pixels_.data();
}

uint16_t Surface::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    if (!kept_.empty()) Settle();
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

void Surface::SetColorKey(uint16_t key) {
    hasKey_ = true;
    key_ = key;
    // The pixels stay, but a keyed copy from this surface now leaves some out.
    Touch();
}

namespace {

// Per row of a w x h picture, (first << 16) | end of the pixels that are not
// `empty`; 0 for a row that has none. With `markSolid`, a row with no `empty`
// pixel between its first and its end also gets Solid.
void FindSpans(const uint16_t* pixels, int32_t w, int32_t h, uint16_t empty, bool markSolid,
               std::vector<uint32_t>& spans) {
    spans.assign(size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint16_t* row = pixels + size_t(y) * size_t(w);
        int32_t first = 0, end = w;
        while (first < w && row[first] == empty)
            ++first;
        while (end > first && row[end - 1] == empty)
            --end;
        if (first == end) continue;
        uint32_t span = (uint32_t(first) << 16) | uint32_t(end);
        if (markSolid && std::find(row + first, row + end, empty) == row + end) span |= Solid;
        spans[size_t(y)] = span;
    }
}

} // namespace

void Surface::BuildKeyed() const {
    FindSpans(pixels_.data(), width_, height_, key_, true, keyedSpans_);
    keyedValid_ = true;
}

void Surface::BuildSpans() const {
    FindSpans(pixels_.data(), width_, height_, 0, false, litSpans_);
    spansValid_ = true;
}

int32_t Surface::BltFast(int32_t x, int32_t y, const Surface& src, const Rect& srcRect,
                         uint32_t flags) {
    if (!Inside(srcRect, src.width_, src.height_)) return DDERR_INVALIDRECT;
    const int32_t w = srcRect.right - srcRect.left, h = srcRect.bottom - srcRect.top;
    if (x < 0 || y < 0 || int64_t(x) + w > width_ || int64_t(y) + h > height_)
        return DDERR_INVALIDRECT;
    if (&src == this) {
        const Surface copy = Snapshot(src, srcRect);
        return BltFast(x, y, copy, Shifted(srcRect), flags);
    }
    const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) && src.hasKey_;
    if (!keyed && w == width_ && h == height_ && w == src.width_ && h == src.height_) {
        TakeWhole(src);
        return DD_OK;
    }
    src.Pixels(); // what it keeps of its own goes back first
    const Rect to{x, y, x + w, y + h};
    const Copied what{src.stamp_.value, srcRect, keyed ? CopyKind::Keyed : CopyKind::Plain,
                      Named(src)};
    if (!kept_.empty() && FoundKept(to, what)) return DD_OK;
    Wrote(to, &what);
    work_.copied += uint64_t(w) * uint64_t(h);
    uint16_t* d = pixels_.data() + size_t(y) * size_t(width_) + size_t(x);
    const uint16_t* s = src.pixels_.data() + size_t(srcRect.top) * size_t(src.width_);
    if (!keyed) {
        if (w == width_ && w == src.width_) {
            // Whole rows of both surfaces: one block.
            std::memcpy(d, s, size_t(w) * size_t(h) * 2);
            return DD_OK;
        }
        for (int32_t j = 0; j < h; ++j)
            CopyRow(d + size_t(j) * size_t(width_),
                    s + size_t(j) * size_t(src.width_) + size_t(srcRect.left), w);
        return DD_OK;
    }
    // Keyed: from the first to the last pixel of each row without the key
    // colour, eight at a time, the key's pixels left out.
    if (!src.keyedValid_) src.BuildKeyed();
    const KeyedCopy copy{d - srcRect.left,
                         width_,
                         src.pixels_.data() + size_t(srcRect.top) * size_t(src.width_),
                         src.width_,
                         src.keyedSpans_.data() + srcRect.top,
                         srcRect.left,
                         srcRect.right,
                         h,
                         src.key_};
#if defined(ZV_WIDE_ROWS)
    if (wideRows) {
        KeyedRowsWide(copy);
        return DD_OK;
    }
#endif
    for (int32_t j = 0; j < h; ++j) {
        const uint32_t span = copy.spans[j];
        const int32_t first = std::max(SpanFirst(span), copy.left);
        const int32_t end = std::min(SpanEnd(span), copy.right);
        if (first >= end) continue;
        uint16_t* d = copy.dst + size_t(j) * size_t(copy.dstPitch) + first;
        const uint16_t* s = copy.src + size_t(j) * size_t(copy.srcPitch) + first;
        if (span & Solid)
            CopyRow(d, s, end - first);
        else
            KeyedRow(d, s, copy.key, end - first);
    }
    return DD_OK;
}

int32_t Surface::BltStretch(const Rect& dstRect, const Surface& src, const Rect& srcRect) {
    return BltMirror(dstRect, src, srcRect, 0, false);
}

int32_t Surface::BltMirror(const Rect& dstRect, const Surface& src, const Rect& srcRect, int mirror,
                           bool useKey) {
    if (mirror & ~(DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN)) return DDERR_INVALIDPARAMS;
    if (!Inside(srcRect, src.width_, src.height_) || !Inside(dstRect, width_, height_))
        return DDERR_INVALIDRECT;
    if (&src == this) {
        const Surface copy = Snapshot(src, srcRect);
        return BltMirror(dstRect, copy, Shifted(srcRect), mirror, useKey);
    }
    src.Pixels(); // what it keeps of its own goes back first
    const bool flipX = mirror & DDBLTFX_MIRRORLEFTRIGHT, flipY = mirror & DDBLTFX_MIRRORUPDOWN;
    const int32_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    if (!flipX && !flipY && !(useKey && src.hasKey_) && sw == dstRect.right - dstRect.left &&
        sh == dstRect.bottom - dstRect.top)
        return BltFast(dstRect.left, dstRect.top, src, srcRect, DDBLTFAST_NOCOLORKEY);
    Wrote(dstRect);
    work_.copied += uint64_t(Area(dstRect));
    if (useKey && src.hasKey_) {
        const uint16_t key = src.key_;
        ScaledCopy(pixels_.data(), width_, dstRect, src.pixels_.data(), src.width_, srcRect, flipX,
                   flipY, [key](uint16_t& d, uint16_t s) {
                       if (s != key) d = s;
                   });
    } else {
        ScaledCopy(pixels_.data(), width_, dstRect, src.pixels_.data(), src.width_, srcRect, flipX,
                   flipY, [](uint16_t& d, uint16_t s) { d = s; });
    }
    return DD_OK;
}

int32_t Surface::BltOr(const Rect& dstRect, const Surface& src, const Rect& srcRect) {
    if (!Inside(srcRect, src.width_, src.height_) || !Inside(dstRect, width_, height_))
        return DDERR_INVALIDRECT;
    if (&src == this) {
        const Surface copy = Snapshot(src, srcRect);
        return BltOr(dstRect, copy, Shifted(srcRect));
    }
    src.Pixels(); // what it keeps of its own goes back first
    const int32_t w = dstRect.right - dstRect.left, h = dstRect.bottom - dstRect.top;
    if (w != srcRect.right - srcRect.left || h != srcRect.bottom - srcRect.top) {
        Wrote(dstRect);
        work_.copied += uint64_t(w) * uint64_t(h);
        ScaledCopy(pixels_.data(), width_, dstRect, src.pixels_.data(), src.width_, srcRect, false,
                   false, [](uint16_t& d, uint16_t s) { d = uint16_t(d | s); });
        return DD_OK;
    }
    const Copied what{src.stamp_.value, srcRect, CopyKind::Or, Named(src)};
    if (!kept_.empty() && FoundKept(dstRect, what)) return DD_OK;
    Wrote(dstRect, &what);
    work_.copied += uint64_t(w) * uint64_t(h);
    // Only the part of each row between its first and last lit pixel: black
    // leaves the destination as it is.
    if (!src.spansValid_) src.BuildSpans();
    for (int32_t j = 0; j < h; ++j) {
        const uint32_t span = src.litSpans_[size_t(srcRect.top + j)];
        const int32_t first = std::max(SpanFirst(span), srcRect.left);
        const int32_t end = std::min(SpanEnd(span), srcRect.right);
        if (first >= end) continue;
        OrRow(pixels_.data() + size_t(dstRect.top + j) * size_t(width_) +
                  size_t(dstRect.left + first - srcRect.left),
              src.pixels_.data() + size_t(srcRect.top + j) * size_t(src.width_) + size_t(first),
              end - first);
    }
    return DD_OK;
}

int32_t Surface::ColorFill(const Rect* rect, uint16_t color) {
    const Rect r = rect ? *rect : Rect{0, 0, width_, height_};
    if (!Inside(r, width_, height_)) return DDERR_INVALIDRECT;
    Wrote(r);
    work_.filled += uint64_t(Area(r));
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint16_t* row = pixels_.data() + size_t(y) * size_t(width_);
        std::fill(row + r.left, row + r.right, color);
    }
    return DD_OK;
}

namespace {

// n pixels of B, G, R bytes into RGB565, four at a time from three 32-bit
// words (built from bytes, so the order of the machine's bytes does not
// matter; the compiler reads each with one load).
void ConvertRow24(uint16_t* __restrict d, const uint8_t* __restrict s, int32_t n) {
    auto word = [](const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    int32_t x = 0;
    for (; x + 4 <= n; x += 4, s += 12) {
        const uint32_t w0 = word(s), w1 = word(s + 4), w2 = word(s + 8);
        // w0 = b0 g0 r0 b1, w1 = g1 r1 b2 g2, w2 = r2 b3 g3 r3 (low byte first)
        d[x] = uint16_t(((w0 >> 8) & 0xF800) | ((w0 >> 5) & 0x07E0) | ((w0 >> 3) & 0x001F));
        d[x + 1] = uint16_t((w1 & 0xF800) | ((w1 << 3) & 0x07E0) | (w0 >> 27));
        d[x + 2] = uint16_t(((w2 << 8) & 0xF800) | ((w1 >> 21) & 0x07E0) | ((w1 >> 19) & 0x001F));
        d[x + 3] = uint16_t(((w2 >> 16) & 0xF800) | ((w2 >> 13) & 0x07E0) | ((w2 >> 11) & 0x001F));
    }
    for (; x < n; ++x, s += 3)
        d[x] = Rgb565(s[2], s[1], s[0]);
}

} // namespace

int32_t Surface::DrawDib(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height,
                         int32_t bits, const uint32_t* palette, int32_t top) {
    if (!pixels || width <= 0 || height <= 0 || (bits != 8 && bits != 24) ||
        (bits == 8 && !palette) ||
        (stride < 0 ? -int64_t(stride) : int64_t(stride)) <
            (bits == 8 ? width : int64_t(width) * 3) ||
        top < 0 || top >= height_)
        return DDERR_INVALIDPARAMS;
    const int32_t w = std::min(width, width_), h = std::min(height, height_ - top);
    Wrote(Rect{0, top, w, top + h});
    work_.filled += uint64_t(w) * uint64_t(h);
    uint16_t colours[256];
    if (bits == 8)
        for (size_t i = 0; i < 256; ++i) {
            const uint32_t c = palette[i];
            colours[i] = Rgb565(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
        }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = pixels + std::ptrdiff_t(y) * stride;
        uint16_t* d = pixels_.data() + size_t(top + y) * size_t(width_);
        if (bits == 8) {
            for (int32_t x = 0; x < w; ++x)
                d[x] = colours[s[x]];
        } else {
            ConvertRow24(d, s, w);
        }
    }
    return DD_OK;
}

int32_t Surface::BitBltOr(int32_t x, int32_t y, int32_t w, int32_t h, const Surface& src,
                          int32_t sx, int32_t sy) {
    // The window system draws only where both the destination and the source
    // block lie on their bitmaps; whatever falls outside is left out.
    int64_t dx = x, dy = y, srcX = sx, srcY = sy, cw = w, ch = h;
    auto clip = [](int64_t& a, int64_t& b, int64_t& n, int64_t limitA, int64_t limitB) {
        if (a < 0) {
            b -= a;
            n += a;
            a = 0;
        }
        if (b < 0) {
            a -= b;
            n += b;
            b = 0;
        }
        n = std::min({n, limitA - a, limitB - b});
    };
    clip(dx, srcX, cw, width_, src.width_);
    clip(dy, srcY, ch, height_, src.height_);
    if (cw <= 0 || ch <= 0) return DD_OK;
    const Rect sr{int32_t(srcX), int32_t(srcY), int32_t(srcX + cw), int32_t(srcY + ch)};
    const Rect dr{int32_t(dx), int32_t(dy), int32_t(dx + cw), int32_t(dy + ch)};
    return BltOr(dr, src, sr);
}
