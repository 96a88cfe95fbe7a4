#pragma once
// What every host keeps and works out alike: the input state between the
// game's reads, the game's clock that a pause holds, which sounds can be
// played, when the next vertical blank falls, a message box's text on
// one line, a frame's trace, the numbers of the hosts' options, and where
// two rows of the picture differ.
#include "platform/EscapedText.h"
#include "platform/host/host.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

// The input state between the game's reads. A press is latched until the
// next read, so a tap that goes down and up between two reads is still seen
// once; motion adds up until it is read.

struct InputLatch {
    uint8_t keysHeld[256] = {};
    uint8_t keysLatched[256] = {};
    // What the next read gives while no key goes down or up meanwhile: the
    // keys held, as a read gives them (the table is read on every pass of
    // every loop, and keys change far less often).
    uint8_t keysRead[256] = {};
    bool keysChanged = true;
    int32_t mouseDx = 0, mouseDy = 0;
    uint8_t buttonsHeld[4] = {};
    uint8_t buttonsLatched[4] = {};

    // Presses in the order they came, for typing: a press that goes down and
    // up between two reads is kept, and a key the system repeats while it is
    // held is one press. Each is the scan code, plus 0x100 when a Shift key
    // was down as it was pressed. Beyond the queue's size presses are dropped.
    static constexpr int PressQueueSize = 64;
    uint16_t presses[PressQueueSize] = {};
    int pressCount = 0;

    void KeyDown(uint8_t code) {
        if (!keysHeld[code] && pressCount < PressQueueSize) {
            const bool shifted = keysHeld[0x2A] || keysHeld[0x36];
            presses[pressCount++] = uint16_t(code | (shifted ? 0x100 : 0));
        }
        keysHeld[code] = 1;
        keysLatched[code] = 1;
        keysChanged = true;
    }
    // The oldest press not yet taken; false when there is none.
    bool TakePress(uint16_t& press) {
        if (pressCount == 0) return false;
        press = presses[0];
        std::memmove(presses, presses + 1, sizeof presses[0] * size_t(--pressCount));
        return true;
    }
    void KeyUp(uint8_t code) {
        keysHeld[code] = 0;
        keysChanged = true;
    }
    void ReleaseKeys() {
        std::memset(keysHeld, 0, sizeof keysHeld);
        keysChanged = true;
    }

    // Clicks of the left button on the window, acquired or not; beyond the
    // count's range they are dropped.
    int clickCount = 0;
    void Click() {
        if (clickCount < PressQueueSize) ++clickCount;
    }
    bool TakeClick() {
        if (clickCount == 0) return false;
        --clickCount;
        return true;
    }

    // The pad: buttons held and latched as the keys are, its presses queued
    // in order, the stick as it stands.
    bool padAttached = false;
    uint16_t padHeld = 0, padLatched = 0;
    int16_t padLeftX = 0;
    PadButton padPresses[PressQueueSize] = {};
    int padPressCount = 0;
    uint32_t padsUnplugged = 0;

    void PadDown(PadButton b) {
        const uint16_t bit = uint16_t(1u << b);
        if (!(padHeld & bit) && padPressCount < PressQueueSize) padPresses[padPressCount++] = b;
        padHeld |= bit;
        padLatched |= bit;
    }
    void PadUp(PadButton b) { padHeld &= uint16_t(~(1u << b)); }
    bool TakePadPress(PadButton& b) {
        if (padPressCount == 0) return false;
        b = padPresses[0];
        std::memmove(padPresses, padPresses + 1, sizeof padPresses[0] * size_t(--padPressCount));
        return true;
    }
    // The last pad is gone: nothing of it stays down.
    void PadGone() {
        padAttached = false;
        padHeld = padLatched = 0;
        padLeftX = 0;
        ++padsUnplugged;
    }
    void ReadPad(PadState& pad) {
        pad.attached = padAttached;
        pad.buttons = padAttached ? uint16_t(padHeld | padLatched) : 0;
        pad.leftX = padAttached ? padLeftX : 0;
        padLatched = 0;
    }

    // Motion adds up held at the ends of the 32-bit range, never wrapping round.
    void Move(int32_t dx, int32_t dy) {
        mouseDx = Saturated(int64_t(mouseDx) + dx);
        mouseDy = Saturated(int64_t(mouseDy) + dy);
    }
    static int32_t Saturated(int64_t v) {
        return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    }
    void Button(int index, bool down) {
        buttonsHeld[index] = down;
        if (down) buttonsLatched[index] = 1;
    }
    // The mouse is let go: no motion or press carries over to when it is taken again.
    void ForgetMouse() {
        mouseDx = mouseDy = 0;
        std::memset(buttonsHeld, 0, sizeof buttonsHeld);
        std::memset(buttonsLatched, 0, sizeof buttonsLatched);
    }
    void Clear() {
        ReleaseKeys();
        pressCount = 0;
        clickCount = 0;
        padAttached = false;
        padHeld = padLatched = 0;
        padLeftX = 0;
        padPressCount = 0;
        padsUnplugged = 0;
        std::memset(keysLatched, 0, sizeof keysLatched);
        ForgetMouse();
    }

    // 0x80 for every key down now or pressed since the last read.
    void ReadKeys(uint8_t keys[256]) {
        // Both tables hold only 0 and 1 in every byte, so eight keys at a
        // time shifted by 7 give each its 0x80 without touching the next (the
        // table is read on every pass of every loop).
        if (!keysChanged) {
            std::memcpy(keys, keysRead, sizeof keysRead);
            return;
        }
        for (int i = 0; i < 256; i += 8) {
            uint64_t held, latched;
            std::memcpy(&held, keysHeld + i, 8);
            std::memcpy(&latched, keysLatched + i, 8);
            const uint64_t down = (held | latched) << 7, heldDown = held << 7;
            std::memcpy(keys + i, &down, 8);
            std::memcpy(keysRead + i, &heldDown, 8);
        }
        std::memset(keysLatched, 0, sizeof keysLatched);
        keysChanged = false;
    }
    // The motion since the last read and the buttons as ReadKeys gives keys;
    // a mouse the game cannot read gives nothing and false.
    bool ReadMouse(bool readable, int32_t& dx, int32_t& dy, uint8_t buttons[4]) {
        if (!readable) {
            dx = dy = 0;
            std::memset(buttons, 0, 4);
            return false;
        }
        dx = mouseDx;
        dy = mouseDy;
        mouseDx = mouseDy = 0;
        for (int i = 0; i < 4; ++i)
            buttons[i] = uint8_t((buttonsHeld[i] | buttonsLatched[i]) << 7);
        std::memset(buttonsLatched, 0, sizeof buttonsLatched);
        return true;
    }
};

// The game's clock over a host's running one: it stands still while held
// and runs on from there once let go (every difference wrap-safe).
struct HeldClock {
    bool held = false;
    uint32_t heldAt = 0; // the game's time as the hold began
    uint32_t lag = 0;    // how far the game's clock is behind the running one
    uint32_t Now(uint32_t running) const { return held ? heldAt : running - lag; }
    void Hold(bool on, uint32_t running) {
        if (on == held) return;
        if (on)
            heldAt = running - lag;
        else
            lag = running - heldAt;
        held = on;
    }
};

// Plain PCM of 8 or 16 bits, mono or stereo, with its bytes at hand: what a
// host's audio buffer can take.
inline bool PlayablePcm(const WaveFormat& format, const uint8_t* data, uint32_t size) {
    return format.formatTag == 1 && format.channels >= 1 && format.channels <= 2 &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.samplesPerSec != 0 &&
           format.blockAlign == format.channels * format.bitsPerSample / 8 && (size == 0 || data);
}

// The first 1/60 s boundary strictly after `now`, rounded up to whole
// milliseconds: boundary k lies at k * 50 / 3 ms.
inline uint32_t NextVerticalBlank(uint32_t now) {
    const uint64_t k = uint64_t(now) * 3 / 50 + 1;
    return uint32_t((k * 50 + 2) / 3);
}

// A message box's text with every line break (CR, LF or CR LF) shown as " | ".
inline std::string OneLine(const std::string& text) {
    std::string flat;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            flat += " | ";
        } else {
            flat += text[i];
        }
    }
    return flat;
}

// The trace of a frame as the game names it: its scene ("-" for none) and
// its " key=value" fields, each after a space.
inline void NameTrace(const char* scene, const std::string& fields, std::string& sceneOut,
                      std::string& fieldsOut) {
    sceneOut = scene && *scene ? scene : "-";
    fieldsOut.clear();
    if (!fields.empty()) {
        if (fields[0] != ' ') fieldsOut = " ";
        fieldsOut += fields;
    }
}

// A whole number from low to high, the whole text and nothing else (a NUL
// inside it included); false for anything else.
inline bool ParseWhole(const std::string& text, long long low, long long high, int32_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text, a NUL inside it included, must be the number.
    if (errno != 0 || end != text.c_str() + text.size() || v < low || v > high) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The value of a host's option: a whole number from low to high, else
// std::invalid_argument saying so.
inline int32_t OptionNumber(const std::string& option, const std::string& value, long long low,
                            long long high) {
    int32_t out;
    if (!ParseWhole(value, low, high, out))
        throw std::invalid_argument(option + ": '" + EscapedText(value) +
                                    "' is not a whole number from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return out;
}

// The first and last four-pixel word in which two rows of n pixels differ, as
// (first pixel << 16) | end pixel; the rows are known to differ.
inline uint32_t ChangedSpan(const uint16_t* a, const uint16_t* b, int n) {
    const int words = n / 4;
    auto word = [](const uint16_t* p, int i) {
        uint64_t v;
        std::memcpy(&v, p + 4 * i, 8);
        return v;
    };
    int first = 0, end = n;
    while (first < words && word(a, first) == word(b, first))
        ++first;
    first *= 4;
    if (n % 4 == 0) {
        int last = words;
        while (last > first / 4 && word(a, last - 1) == word(b, last - 1))
            --last;
        end = last * 4;
    }
    if (first >= end) first = 0, end = n; // the tail pixels only: the whole row
    return uint32_t(first) << 16 | uint32_t(end);
}

} // namespace host
