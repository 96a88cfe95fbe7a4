// The replay's reads are kept by an adaptive binary range coder: each yes/no
// is coded with a probability learnt from the ones before it in the same
// place, so what a game repeats (a frame not due yet, no key pressed, the
// mouse still) costs a small fraction of a bit. Numbers are coded by their
// length in bits and then their bits, the short ones wholly learnt.
//
// The decoder never reads outside its bytes: past the end it reads zeros and
// counts them, so a damaged or foreign stream gives wrong values, never a
// fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace replay {

// Probabilities are kept in 1/32768ths: fine enough that a read which never
// changes costs next to nothing, and each moves 1/32 of the way to what it sees.
constexpr uint32_t ProbabilityBits = 15;
constexpr uint32_t ProbabilityOne = 1u << ProbabilityBits;
constexpr uint32_t AdaptShift = 5;
constexpr uint32_t RangeTop = 1u << 24;

// The probability of a 0, learnt from every bit coded with it.
struct BitModel {
    uint16_t p = ProbabilityOne / 2;
};

class Encoder {
  public:
    std::vector<uint8_t> out;

    void Bit(BitModel& m, bool bit) {
        const uint32_t bound = (range_ >> ProbabilityBits) * m.p;
        if (!bit) {
            range_ = bound;
            m.p = uint16_t(m.p + ((ProbabilityOne - m.p) >> AdaptShift));
        } else {
            low_ += bound;
            range_ -= bound;
            m.p = uint16_t(m.p - (m.p >> AdaptShift));
        }
        while (range_ < RangeTop) {
            range_ <<= 8;
            ShiftLow();
        }
    }
    // Bits taken as they come, at even odds (the checkpoints, the seed).
    void Direct(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            range_ >>= 1;
            if ((value >> i) & 1) low_ += range_;
            while (range_ < RangeTop) {
                range_ <<= 8;
                ShiftLow();
            }
        }
    }
    // Writes what is still held; nothing may be coded after it.
    void Finish() {
        for (int i = 0; i < 5; ++i)
            ShiftLow();
    }

  private:
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint8_t cache_ = 0;
    uint64_t cacheSize_ = 1;

    // A carry out of the low end reaches the bytes already held back.
    void ShiftLow() {
        if (uint32_t(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const uint8_t carry = uint8_t(low_ >> 32);
            uint8_t held = cache_;
            do {
                out.push_back(uint8_t(held + carry));
                held = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = uint8_t(low_ >> 24);
        }
        ++cacheSize_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }
};

class Decoder {
  public:
    // Bytes read past the end of the stream (as zeros).
    size_t overrun = 0;

    void Start(const uint8_t* data, size_t size) {
        at_ = data;
        end_ = data + size;
        overrun = 0;
        range_ = 0xFFFFFFFFu;
        code_ = 0;
        for (int i = 0; i < 5; ++i)
            code_ = (code_ << 8) | Next();
    }
    bool Bit(BitModel& m) {
        const uint32_t bound = (range_ >> ProbabilityBits) * m.p;
        bool bit;
        if (code_ < bound) {
            range_ = bound;
            m.p = uint16_t(m.p + ((ProbabilityOne - m.p) >> AdaptShift));
            bit = false;
        } else {
            code_ -= bound;
            range_ -= bound;
            m.p = uint16_t(m.p - (m.p >> AdaptShift));
            bit = true;
        }
        while (range_ < RangeTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | Next();
        }
        return bit;
    }
    uint32_t Direct(int bits) {
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            range_ >>= 1;
            uint32_t bit = 0;
            if (code_ >= range_) {
                code_ -= range_;
                bit = 1;
            }
            value = (value << 1) | bit;
            while (range_ < RangeTop) {
                range_ <<= 8;
                code_ = (code_ << 8) | Next();
            }
        }
        return value;
    }

  private:
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint32_t range_ = 0xFFFFFFFFu;
    uint32_t code_ = 0;

    uint8_t Next() {
        if (at_ < end_) return *at_++;
        ++overrun;
        return 0;
    }
};

// A value of `Bits` bits, each bit learnt in the context of the ones above it.
template <int Bits> struct TreeModel {
    BitModel nodes[1 << Bits];

    void Put(Encoder& e, uint32_t value) {
        uint32_t node = 1;
        for (int i = Bits - 1; i >= 0; --i) {
            const bool bit = (value >> i) & 1;
            e.Bit(nodes[node], bit);
            node = (node << 1) | uint32_t(bit);
        }
    }
    uint32_t Get(Decoder& d) {
        uint32_t node = 1;
        for (int i = 0; i < Bits; ++i)
            node = (node << 1) | uint32_t(d.Bit(nodes[node]));
        return node - (1u << Bits);
    }
};

// An unsigned 32-bit number: its length in bits (0 for 0), then the bits
// below its top one. Up to 8 bits long every bit is learnt (the bits of
// length L in nodes 2^(L-1) .. 2^L - 2); longer, the four below the top are
// learnt and the rest go as they are.
struct NumberModel {
    TreeModel<6> length;
    BitModel shortBits[256];
    BitModel longBits[33][16];

    void Put(Encoder& e, uint32_t value) {
        int bits = 0;
        while (bits < 32 && (value >> bits) != 0)
            ++bits;
        length.Put(e, uint32_t(bits));
        if (bits <= 1) return;
        const int below = bits - 1;
        const int learnt = bits <= 8 ? below : 4;
        BitModel* nodes = bits <= 8 ? shortBits + (1 << below) - 1 : longBits[bits];
        uint32_t node = 1;
        for (int i = below - 1; i >= below - learnt; --i) {
            const bool bit = (value >> i) & 1;
            e.Bit(nodes[node], bit);
            node = (node << 1) | uint32_t(bit);
        }
        if (below > learnt) e.Direct(value & ((1u << (below - learnt)) - 1), below - learnt);
    }
    uint32_t Get(Decoder& d) {
        int bits = int(length.Get(d));
        if (bits > 32) bits = 32; // only a damaged stream says so
        if (bits <= 1) return uint32_t(bits);
        const int below = bits - 1;
        const int learnt = bits <= 8 ? below : 4;
        BitModel* nodes = bits <= 8 ? shortBits + (1 << below) - 1 : longBits[bits];
        uint32_t node = 1;
        for (int i = 0; i < learnt; ++i)
            node = (node << 1) | uint32_t(d.Bit(nodes[node]));
        const uint32_t top = node; // the leading 1 and the learnt bits
        if (below == learnt) return top;
        return (top << (below - learnt)) | d.Direct(below - learnt);
    }
};

// A number that is nearly always small: below 31 it is one value of a
// 5-bit tree, learnt as a whole; 31 and more go through a NumberModel.
struct SmallNumberModel {
    static constexpr uint32_t Escape = 31;
    TreeModel<5> small;
    NumberModel large;

    void Put(Encoder& e, uint32_t value) {
        small.Put(e, value < Escape ? value : Escape);
        if (value >= Escape) large.Put(e, value - Escape);
    }
    uint32_t Get(Decoder& d) {
        const uint32_t value = small.Get(d);
        return value < Escape ? value : Escape + large.Get(d);
    }
};

// Signed numbers go through NumberModel folded: 0, -1, 1, -2, 2, ...
inline uint32_t Folded(int32_t v) {
    return (uint32_t(v) << 1) ^ uint32_t(v >> 31);
}
inline int32_t Unfolded(uint32_t u) {
    return int32_t((u >> 1) ^ (0u - (u & 1)));
}

} // namespace replay
