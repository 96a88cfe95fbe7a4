#include "platform/host/sdl/picture.h"
#include "platform/host/host_common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sdl_host {

namespace {

// What the window shows, as the game drew it: a row the game has not changed
// since the last frame is neither converted nor sent to the display again (the
// title holds still for seconds at a time), and of a row that changed only
// the stretch from its first to its last changed pixel is.
std::vector<uint16_t> shownPicture;
std::vector<uint32_t> rowChanged;   // per row, this frame: (first << 16) | end; 0 unchanged
std::vector<int> sourceColumn;      // the picture's column under each column of the place
std::vector<SDL_Rect> changedBands; // the window's rows written this frame
Uint32 nativeFormat = SDL_PIXELFORMAT_UNKNOWN;

// Converts the changed rows of the picture into the place in dst (Pixel: the
// window's pixel size, 2 or 4 bytes), nearest neighbour, a row that repeats the
// one above copied; the rows written go into changedBands. Unscaled, only the
// changed stretch of a row is converted and sent.
template <typename Pixel>
void Convert(const uint16_t* pixels, int pw, int ph, int pitch, SDL_Surface& dst,
             const SDL_Rect& place) {
    auto row = [&](int y) {
        return reinterpret_cast<Pixel*>(static_cast<uint8_t*>(dst.pixels) +
                                        ptrdiff_t(place.y + y) * dst.pitch) +
               place.x;
    };
    const bool exact = place.w == pw && place.h == ph;
    if (!exact) {
        sourceColumn.resize(size_t(place.w));
        for (int x = 0; x < place.w; ++x) // the source pixel under the middle of each column
            sourceColumn[size_t(x)] = int((int64_t(2 * x + 1) * pw) / (int64_t(2) * place.w));
    }
    changedBands.clear();
    int previous = -1; // the source row of the row above, when written this frame
    for (int y = 0; y < place.h; ++y) {
        const int sy = exact ? y : int((int64_t(2 * y + 1) * ph) / (int64_t(2) * place.h));
        const uint32_t span = rowChanged[size_t(sy)];
        if (!span) {
            previous = -1;
            continue;
        }
        int first = 0, end = place.w;
        Pixel* out = row(y);
        const uint16_t* src = pixels + ptrdiff_t(sy) * pitch;
        if (sy == previous) {
            std::memcpy(out, row(y - 1), size_t(place.w) * sizeof(Pixel));
        } else if (exact) {
            first = int(span >> 16);
            end = int(span & 0xFFFF);
            for (int x = first; x < end; ++x)
                out[x] = Pixel(NativeOf(src[x]));
        } else {
            for (int x = 0; x < place.w; ++x)
                out[x] = Pixel(NativeOf(src[sourceColumn[size_t(x)]]));
        }
        previous = sy;
        SDL_Rect* band = changedBands.empty() ? nullptr : &changedBands.back();
        if (band && band->y + band->h == place.y + y) {
            // One band of rows a run: the widest of their stretches.
            const int left = std::min(band->x, place.x + first);
            const int right = std::max(band->x + band->w, place.x + end);
            *band = SDL_Rect{left, band->y, right - left, band->h + 1};
        } else {
            changedBands.push_back({place.x + first, place.y + y, end - first, 1});
        }
    }
}

template <typename Pixel>
void Check(const uint16_t* pixels, int pw, int ph, int pitch, const SDL_Surface& dst,
           const SDL_Rect& place) {
    static const bool wanted = std::getenv("ZORVANE_CHECK_PRESENT") != nullptr;
    if (!wanted || place.w != pw || place.h != ph) return;
    for (int y = 0; y < ph; ++y) {
        const Pixel* out = reinterpret_cast<const Pixel*>(static_cast<const uint8_t*>(dst.pixels) +
                                                          ptrdiff_t(place.y + y) * dst.pitch) +
                           place.x;
        for (int x = 0; x < pw; ++x)
            if (out[x] != Pixel(NativeOf(pixels[ptrdiff_t(y) * pitch + x]))) {
                std::fprintf(stderr, "zorvane: the window shows another pixel at %d, %d\n", x, y);
                std::abort();
            }
    }
}

} // namespace

uint32_t nativeHigh[256], nativeLow[256];
bool showAll = true;

void MakeNativeTable(const SDL_PixelFormat& f) {
    if (nativeFormat == f.format) return;
    for (uint32_t byte = 0; byte < 256; ++byte) {
        // High byte: red's five bits and green's top three; low byte: green's
        // bottom three and blue's five. Widened green is (g6 << 2) | (g6 >> 4),
        // whose second half comes from the top three alone.
        const uint32_t r5 = byte >> 3, gTop = byte & 7;
        nativeHigh[byte] =
            SDL_MapRGB(&f, Uint8(r5 << 3 | r5 >> 2), Uint8(gTop << 5 | gTop >> 1), 0);
        const uint32_t gBottom = byte >> 5, b5 = byte & 31;
        nativeLow[byte] = SDL_MapRGB(&f, 0, Uint8(gBottom << 2), Uint8(b5 << 3 | b5 >> 2));
    }
    nativeFormat = f.format;
}

SDL_Rect PicturePlace(int w, int h, int pw, int ph, bool fullScreen) {
    const int whole = std::min(w / pw, h / ph);
    SDL_Rect r{0, 0, pw * whole, ph * whole};
    if (fullScreen || whole < 1) {
        if (int64_t(w) * ph <= int64_t(h) * pw) {
            r.w = w;
            r.h = std::max(1, int(int64_t(w) * ph / pw));
        } else {
            r.h = h;
            r.w = std::max(1, int(int64_t(h) * pw / ph));
        }
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

bool NoteChangedRows(const uint16_t* pixels, int width, int height, int pitch) {
    const size_t rowBytes = size_t(width) * sizeof(uint16_t);
    if (shownPicture.size() != size_t(width) * size_t(height)) {
        // A picture of a new size is all new, every row whole; it is kept as
        // the one shown once it is on the screen (KeepShownPicture).
        rowChanged.assign(size_t(height), uint32_t(width));
        showAll = true;
        return true;
    }
    rowChanged.assign(size_t(height), 0);
    bool any = false;
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = pixels + ptrdiff_t(y) * pitch;
        uint16_t* seen = shownPicture.data() + size_t(y) * size_t(width);
        if (!showAll && std::memcmp(seen, src, rowBytes) == 0) continue;
        const uint32_t span = showAll ? uint32_t(width) : host::ChangedSpan(seen, src, width);
        const int first = int(span >> 16), end = int(span & 0xFFFF);
        std::memcpy(seen + first, src + first, size_t(end - first) * sizeof(uint16_t));
        rowChanged[size_t(y)] = span;
        any = true;
    }
    return any;
}

void KeepShownPicture(const uint16_t* pixels, int width, int height, int pitch) {
    if (shownPicture.size() == size_t(width) * size_t(height)) return;
    shownPicture.clear();
    shownPicture.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = pixels + ptrdiff_t(y) * pitch;
        shownPicture.insert(shownPicture.end(), src, src + width);
    }
}

void ConvertPicture(const uint16_t* pixels, int pw, int ph, int pitch, SDL_Surface& dst,
                    const SDL_Rect& place) {
    if (dst.format->BytesPerPixel == 4)
        Convert<uint32_t>(pixels, pw, ph, pitch, dst, place);
    else
        Convert<uint16_t>(pixels, pw, ph, pitch, dst, place);
}

const std::vector<SDL_Rect>& ChangedBands() {
    return changedBands;
}

void CheckPicture(const uint16_t* pixels, int pw, int ph, int pitch, const SDL_Surface& dst,
                  const SDL_Rect& place) {
    if (dst.format->BytesPerPixel == 4)
        Check<uint32_t>(pixels, pw, ph, pitch, dst, place);
    else
        Check<uint16_t>(pixels, pw, ph, pitch, dst, place);
}

} // namespace sdl_host
