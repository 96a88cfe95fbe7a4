// The reads of the host during a game, each coded into the replay's stream
// as the game makes it (recording), or given back from it (playing back),
// each kind with models of its own learnt from its past.
#include "platform/host/host.h"
#include "platform/replay/replay.h"
#include "platform/replay/replay_state.h"

#include <algorithm>
#include <cstring>

namespace replay {

using namespace state;

// ---- the reads ----
uint32_t RecordedMilliseconds() {
    Count();
    // The reads made since the last clock read, this one not counted: with that one at 7 and this
    // one at 10, between is 2. From 3 up they share the last model.
    const uint32_t between = std::min<uint32_t>(reads - last.clockRead - 1, 3);
    // Played back, the host's clock is not asked: Number ignores the value passed in and returns
    // the decoded one, so this 0 never reaches the game.
    const uint32_t read = Playing() ? 0 : host::Milliseconds();
    uint32_t now;
    if (last.since == 2) {
        // Picked by the previous difference, so m must be bound before the next line replaces
        // lastAfterDue.
        SmallNumberModel& m = models->clockAfterDue[std::min<uint32_t>(last.lastAfterDue, 15)];
        last.lastAfterDue = Number(m, Folded(int32_t(read - last.dueAt)));
        now = last.dueAt + uint32_t(Unfolded(last.lastAfterDue));
    } else if (last.since == 1) {
        // With lastClock 1000 and 3 frames not due the guess is 1003, so a read of 1004 codes only
        // a difference of 1.
        const uint32_t idled = lastClock + last.notDueSince;
        now = idled + uint32_t(Unfolded(
                          Number(models->clockAfterIdle[between], Folded(int32_t(read - idled)))));
    } else {
        // The step is unsigned, so it survives the clock's wrap: from 4294967295 to 2 it is 3, and
        // adding it wraps back to 2.
        now = lastClock + Number(models->clockStep[between], read - lastClock);
    }
    if (Playing()) Pace(now);
    lastClock = now;
    last.clockRead = reads;
    last.since = 0;
    last.notDueSince = 0;
    return now;
}

int32_t RecordedSecondsOfDay() {
    Count();
    const int32_t value = Playing() ? 0 : host::SecondsOfDay();
    // A wrapping difference, so a value that falls needs no sign: from 86399 back to 0 the step is
    // 4294880897, and the sum wraps to 0.
    const uint32_t step = Number(models->seconds, uint32_t(value) - uint32_t(last.seconds));
    last.seconds = int32_t(uint32_t(last.seconds) + step);
    return last.seconds;
}

uint32_t RecordedTimerSeed() {
    Count();
    return Direct(Playing() ? 0 : host::TimerSeed(), 32);
}

// Codes only the answer and leaves lastClock alone. With stamp 1000 and period 40, a clock of 1030
// gives not due and idles 10 ms; 1041 gives due, with dueAt 1040 as the guess for the next clock
// read.
bool RecordedFrameDue(uint32_t stamp, uint32_t period) {
    Count();
    const uint32_t since = Playing() ? 0 : host::Milliseconds() - stamp;
    const bool due =
        Bit(models->frameDue[std::min<uint32_t>(last.notDue, 32)], !Playing() && since >= period);
    last.notDue = due ? 0 : last.notDue + 1;
    // A due frame outranks those not due after it: since stays 2 until the next clock read, which
    // then measures from dueAt.
    last.since = due ? 2 : std::max(last.since, 1);
    if (due) {
        last.dueAt = stamp + period;
    } else {
        ++last.notDueSince;
        if (Playing())
            PlayBackIdle();
        else
            host::IdleFor(since < period ? period - since : 1);
    }
    return due;
}

// Codes only the keys that differ from the last table, in rising order. If 37 and 39 changed, the
// count goes in as 1, since at least one differs, then each index with its new value. last.keys is
// patched on the way and ends as the table both sides return.
void RecordedReadKeyboard(uint8_t keys[256]) {
    Count();
    if (!Playing()) host::ReadKeyboard(keys);
    BitModel& sameModel = models->keysSame[last.keysSame ? 1 : 0];
    const bool same =
        Bit(sameModel, !Playing() && std::memcmp(keys, last.keys, sizeof last.keys) == 0);
    last.keysSame = same;
    if (!same) {
        uint32_t changed = 0;
        if (!Playing())
            for (int i = 0; i < 256; ++i)
                changed += keys[i] != last.keys[i];
        changed = Number(models->keysChanged, changed - 1) + 1;
        int at = 0;
        for (uint32_t n = 0; n < changed && n < 256; ++n) {
            // The scan needs no bound: changed counted the differing keys, so one still lies at or
            // after this place.
            if (!Playing())
                while (keys[at] == last.keys[at])
                    ++at;
            const uint32_t index = Tree(models->keyIndex, uint32_t(at));
            last.keys[index] = uint8_t(Tree(models->keyValue, keys[index]));
            at = int(index) + 1;
        }
    }
    std::memcpy(keys, last.keys, sizeof last.keys);
}

// With nothing waiting, one bit is coded and press is left as it was. A press of 0x1C41 goes in as
// 0x41, then 0x1C.
bool RecordedNextKeyPress(uint16_t& press) {
    Count();
    uint16_t got = 0;
    const bool waiting = !Playing() && host::NextKeyPress(got);
    if (!Flag(models->pressWaiting, last.press, waiting)) return false;
    const uint32_t low = Tree(models->pressLow, got & 0xFF);
    const uint32_t high = Tree(models->pressHigh, got >> 8);
    press = uint16_t(low | high << 8);
    return true;
}

bool RecordedNextClick() {
    Count();
    return Flag(models->clickWaiting, last.click, !Playing() && host::NextClick());
}

bool RecordedReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]) {
    Count();
    bool readable = false;
    if (!Playing()) readable = host::ReadMouse(dx, dy, buttons);
    readable = Flag(models->mouseReadable, last.mouseReadable, readable);
    // Motion comes mostly with the first read after a frame.
    const int framed = frames != last.mouseFrame ? 1 : 0;
    last.mouseFrame = frames;
    int32_t* moves[2] = {&dx, &dy};
    for (int axis = 0; axis < 2; ++axis) {
        int32_t& v = *moves[axis];
        uint32_t& stillFor = last.mouseStillFor[axis];
        const bool still = Bit(models->mouseStill[axis][std::min<uint32_t>(stillFor, 15)][framed],
                               !Playing() && v == 0);
        stillFor = still ? stillFor + 1 : 0;
        // Zero is ruled out once still is false, so the folded motion goes in less one and gets it
        // back before unfolding.
        if (still)
            v = 0;
        else
            v = Unfolded(Number(models->mouseMove[axis][framed], Playing() ? 0 : Folded(v) - 1) +
                         1);
    }
    const bool same =
        Bit(models->buttonsSame, !Playing() && std::memcmp(buttons, last.buttons, 4) == 0);
    if (!same)
        for (int i = 0; i < 4; ++i)
            last.buttons[i] = uint8_t(Tree(models->buttons, Playing() ? 0 : buttons[i]));
    std::memcpy(buttons, last.buttons, 4);
    return readable;
}

bool RecordedReadPad(host::PadState& pad) {
    Count();
    bool result = false;
    if (!Playing()) result = host::ReadPad(pad);
    // A copy, because last.pad is overwritten below while the old buttons and stick are still
    // needed.
    const host::PadState was = last.pad;
    const bool same = Bit(models->padSame,
                          !Playing() && result == last.padResult && pad.attached == was.attached &&
                              pad.buttons == was.buttons && pad.leftX == was.leftX);
    if (!same) {
        last.padResult = Bit(models->padResult, result);
        last.pad.attached = Bit(models->padAttached, pad.attached);
        uint16_t buttons = 0;
        for (int b = 0; b < 16; ++b) {
            // One bit per button says whether it flipped: from 0b0011 to 0b0001 only button 1
            // does, and 1 ^ 1 clears it.
            const bool flip = Bit(models->padButtonFlip[b], ((pad.buttons ^ was.buttons) >> b) & 1);
            buttons = uint16_t(buttons | (((was.buttons >> b) & 1) ^ (flip ? 1 : 0)) << b);
        }
        last.pad.buttons = buttons;
        if (!Bit(models->padStickSame, !Playing() && pad.leftX == was.leftX)) {
            const int32_t step = Unfolded(
                Number(models->padStick,
                       Playing() ? 0 : Folded(int32_t(pad.leftX) - int32_t(was.leftX)) - 1) +
                1);
            last.pad.leftX = int16_t(uint32_t(int32_t(was.leftX)) + uint32_t(step));
        }
    }
    pad = last.pad;
    return last.padResult;
}

bool RecordedNextPadPress(host::PadButton& button) {
    Count();
    host::PadButton got = host::PadA;
    const bool waiting = !Playing() && host::NextPadPress(got);
    if (!Flag(models->padPressWaiting, last.padPress, waiting)) return false;
    button = host::PadButton(Tree(models->padPress, uint32_t(got)));
    return true;
}

uint32_t RecordedPadsUnplugged() {
    Count();
    const uint32_t value = Playing() ? 0 : host::PadsUnplugged();
    last.unplugged += Number(models->unplugged, value - last.unplugged);
    return last.unplugged;
}

bool RecordedWindowActive() {
    Count();
    return Flag(models->windowActive, last.windowActive, !Playing() && host::WindowActive());
}

bool RecordedCloseRequested() {
    Count();
    // The recorded bit is decoded even when the viewer has already asked to stop, so the stream
    // stays in step with the reads.
    const bool recorded = Bit(models->closeRequested, !Playing() && host::CloseRequested());
    if (!Playing()) return recorded;
    // A replay is also ended by its viewer, or by the window closed under it.
    if (host::CloseRequested()) stopRequested = true;
    return recorded || stopRequested;
}

bool RecordedSoundPlaying(int handle) {
    Count();
    // A negative handle counts as not playing, without asking the host.
    const bool playing =
        !Playing() && handle >= 0 && host::AudioBufferStatus(handle) == host::AudioStatusPlaying;
    return Flag(models->soundPlaying, last.soundPlaying, playing);
}

void PlayBackIdle() {
    // Shown at its pace, the recorded clock sets the pace; headless, the
    // host's own clock goes on as it would.
    if (!paced) host::Idle();
}

void PlayBackPauseAudio(bool paused) {
    // The game's wish is noted even while the viewer has paused; the host's audio is then left
    // alone.
    audioPausedByGame = paused;
    if (!viewerPaused) host::PauseAudio(paused);
}

} // namespace replay
