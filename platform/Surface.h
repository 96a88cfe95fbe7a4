// Surface: the display stand-in. A block of RGB565 pixels with the copies the
// game uses (fast copy with and without the source colour key, stretch,
// mirrored copy, the OR raster operation, colour fill), a raw pixel read, the
// source colour key, and the device-context picture copy that converts a
// device-independent picture into RGB565.
//
// Rectangles have right and bottom exclusive. A copy whose source or
// destination rectangle is empty or not wholly inside its surface is refused:
// it returns DDERR_INVALIDRECT and changes nothing. Every copy returns DD_OK
// on success.
//
// A surface remembers the picture it last took whole (a plain copy of all of
// another surface onto all of itself) and the rectangles its copies wrote
// since. The next whole copy of that same picture, unchanged meanwhile, puts
// back only those rectangles, and leaves in place the copies that may well be
// made again (see Kept below): every frame starts with the whole background,
// and this is what makes that cheap. The result is the same picture either
// way; SetPartialRestore(false) makes every whole copy copy everything.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

struct Rect {
    int32_t left, top, right, bottom;
};

// The smallest rectangle that holds both.
inline Rect Union(const Rect& a, const Rect& b) {
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Flags of the fast copy; wait and do-not-wait are both accepted and mean
// the same here (the copy is never busy).
constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0;
constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 1;
constexpr uint32_t DDBLTFAST_WAIT = 0x10;
constexpr uint32_t DDBLTFAST_DONOTWAIT = 0x20;

// Mirror codes of the effects copy.
constexpr int DDBLTFX_MIRRORLEFTRIGHT = 2;
constexpr int DDBLTFX_MIRRORUPDOWN = 4;

constexpr int32_t MaxSurfaceSide = 16384;

class Surface {
  public:
    // Throws PlatformError (DDERR_INVALIDPARAMS for a size of zero or below,
    // DDERR_OUTOFVIDEOMEMORY when it cannot be allocated or a side is longer
    // than MaxSurfaceSide). Contents are black.
    Surface(int32_t width, int32_t height);
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);
    ~Surface();

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Row-major pixels, Pitch() pixels per row. Writing through Pixels()
    // invalidates what the surface has precomputed for keyed copies, and the
    // next whole copy onto it copies everything.
    uint16_t* Pixels();
    const uint16_t* Pixels() const {
        if (!kept_.empty()) Settle();
        return pixels_.data();
    }
    // The same pixels, for writing within r (clipped to the surface) only:
    // the next whole copy puts back r instead of everything.
    uint16_t* PixelsWithin(const Rect& r);
    int32_t Pitch() const { return width_; }
    // Raw pixel read (lock, read, unlock); 0 outside the surface.
    uint16_t GetPixel(int32_t x, int32_t y) const;

    void SetColorKey(uint16_t key);
    bool HasColorKey() const { return hasKey_; }
    uint16_t ColorKey() const { return key_; }

    // BltFast: srcRect of src to (x, y) of this surface, same size; with
    // DDBLTFAST_SRCCOLORKEY source pixels equal to src's key are skipped.
    int32_t BltFast(int32_t x, int32_t y, const Surface& src, const Rect& srcRect, uint32_t flags);
    // Blt with SRCCOPY: srcRect scaled into dstRect.
    int32_t BltStretch(const Rect& dstRect, const Surface& src, const Rect& srcRect);
    // Blt with DDBLT_DDFX: srcRect mirrored (mirror code 2, 4 or 6) and
    // scaled into dstRect; with useKey, src's key pixels are skipped.
    int32_t BltMirror(const Rect& dstRect, const Surface& src, const Rect& srcRect, int mirror,
                      bool useKey);
    // Blt with the raster operation SRCPAINT: dst = dst OR src, srcRect
    // scaled into dstRect when their sizes differ. No colour key is involved.
    int32_t BltOr(const Rect& dstRect, const Surface& src, const Rect& srcRect);
    // BltColorFill: rect (or the whole surface when null) filled with color.
    int32_t ColorFill(const Rect* rect, uint16_t color);

    // Device-context copies (GetDC / ReleaseDC around a window-system call).
    // StretchDIBits unscaled at (0, 0): a picture of 8 bits (with a
    // 256-entry palette of 0x00RRGGBB values) or 24 bits (B, G, R bytes)
    // converted into RGB565; clipped to the surface. `pixels` is its top row,
    // the next `stride` bytes on; a negative stride walks back through the
    // buffer, as a picture stored bottom-up is given.
    // With `top`, the picture's rows go from that row of the surface down (a
    // strip of a larger picture).
    int32_t DrawDib(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height,
                    int32_t bits, const uint32_t* palette, int32_t top = 0);
    // BitBlt with SRCPAINT: w x h pixels from (sx, sy) of src ORed onto
    // (x, y); clipped like the window system clips, never refused.
    int32_t BitBltOr(int32_t x, int32_t y, int32_t w, int32_t h, const Surface& src, int32_t sx,
                     int32_t sy);

    // Whether a whole copy puts back only what was written since the last
    // one (on by default). Off, the whole picture is copied every time.
    static void SetPartialRestore(bool on);
    static bool PartialRestore();
    // Whether keyed copies use the processor's 16-pixel steps where it has
    // them (on by default); returns whether they now do. Either way the
    // pixels are the same.
    static bool SetWideRows(bool on);
    // A value that changes with every write to this surface, never shared
    // with another surface (a copy of a surface gets its own).
    uint64_t Stamp() const { return stamp_.value; }
    // The rectangles written since the last whole copy (merged where that
    // costs nothing); empty when the next whole copy will copy everything.
    const std::vector<Rect>& Written() const { return written_; }
    // Pixels this surface has had written since it was made, by kind of
    // work: put back from a picture taken whole, copied onto it (each copy's
    // rectangle; a whole copy), and filled or converted. The benchmarks read
    // them to tell what a frame's drawing moves.
    struct Work {
        uint64_t putBack = 0, copied = 0, filled = 0;
    };
    const Work& WorkDone() const { return work_; }

  private:
    int32_t width_, height_;
    std::vector<uint16_t> pixels_;
    bool hasKey_ = false;
    uint16_t key_ = 0;
    // Made on first use and dropped by every write: the span of each row
    // from its first to its last pixel without the key colour, for keyed
    // copies, and from its first to its last non-black pixel, for OR copies
    // ((first << 16) | end, 0 for a row with none): outside them a copy
    // changes nothing. A keyed span also marks a row with no key pixel
    // inside it, which a plain copy draws.
    mutable std::vector<uint32_t> keyedSpans_;
    mutable bool keyedValid_ = false;
    mutable std::vector<uint32_t> litSpans_;
    mutable bool spansValid_ = false;
    void BuildKeyed() const;
    void BuildSpans() const;

    struct FreshStamp {
        uint64_t value = Next();
        FreshStamp() = default;
        FreshStamp(const FreshStamp&) : value(Next()) {}
        FreshStamp& operator=(const FreshStamp&) {
            value = Next();
            return *this;
        }
        static uint64_t Next();
    };
    FreshStamp stamp_;
    // The one surface with copies kept, and the picture they lie over: a
    // change to that picture puts them back first.
    static std::atomic<const Surface*> keptOverAny;
    static std::atomic<Surface*> keeper;
    // The one surface whose copies name their sources (the last to take a
    // picture whole); a source that goes is forgotten there first. (Pictures
    // are made and dropped on the decoding thread too, hence the atomics.)
    static std::atomic<Surface*> tracker;
    mutable bool usedAsSource_ = false;
    void ForgetSource(const Surface* source);
    // src, when this surface is the tracker (src is then marked as a source).
    const Surface* Named(const Surface& src) const {
        if (this != tracker) return nullptr;
        src.usedAsSource_ = true;
        return &src;
    }
    std::vector<uint8_t> keep_, met_; // TakeWhole's working lists
    void ForgetSources();
    static void SettleKeeper();
    // The stamp of the picture last taken whole, 0 when this surface's
    // contents since then are not known rectangle by rectangle.
    uint64_t baseStamp_ = 0;
    std::vector<Rect> written_;
    int64_t writtenArea_ = 0;
    // What wrote each rectangle of written_ when it was one copy alone: the
    // source's stamp (0 when not, or when merged with another), the part of
    // the source and how it was copied.
    enum class CopyKind : uint8_t { Plain, Keyed, Or };
    struct Copied {
        uint64_t from = 0;
        Rect srcRect{0, 0, 0, 0};
        CopyKind kind = CopyKind::Plain;
        // The source itself, while it is known to live (the tracker's copies
        // only): a copy drawn over in part can then be made again there.
        const Surface* source = nullptr;
    };
    std::vector<Copied> copied_; // beside written_
    // Copies of the last frame left in place at the whole copy instead of put
    // back: each lay alone, so that its rectangle still shows exactly the
    // picture taken whole with that copy over it, and the same copy to the
    // same place finds itself done (a line of text, a ship standing still; an
    // OR copy too, since a second OR of the same pixels changes nothing).
    // One that is not made again, or that something else is drawn over
    // first, is put back then; whatever reads the pixels puts back the rest.
    struct Kept {
        Rect rect;
        Copied copy;
    };
    mutable std::vector<Kept> kept_;
    const Surface* keptOver_ = nullptr; // the picture taken whole
    void Settle() const;                // puts back every kept copy
    mutable Work work_;
    void Uncover(const Rect& r); // puts back those r meets
    bool FoundKept(const Rect& r, const Copied& copy);
    void Touch() {
        if (this == keptOverAny.load(std::memory_order_relaxed)) SettleKeeper();
        keyedValid_ = false;
        spansValid_ = false;
        stamp_.value = FreshStamp::Next();
    }
    // A copy wrote rect r (inside the surface); `copy` says what, when one
    // copy alone did.
    void Wrote(const Rect& r, const Copied* copy = nullptr);
    // A write anywhere: the next whole copy copies everything.
    void WroteAnywhere() {
        if (!kept_.empty()) Settle();
        Touch();
        baseStamp_ = 0;
        written_.clear();
        copied_.clear();
        writtenArea_ = 0;
    }
    // The whole of src, which has this surface's size, onto it.
    void TakeWhole(const Surface& src);
};

// Converts a colour to the surface format.
constexpr uint16_t Rgb565(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
