#include "platform/Timing.h"

#include "platform/host/host.h"
#include "platform/replay/replay.h"

uint32_t timeGetTime() {
    return replay::Milliseconds();
}

bool FrameDue(uint32_t stamp) {
    // A game recorded or played back keeps whether its frame was due, not
    // the time it read to know it.
    if (replay::active) return replay::RecordedFrameDue(stamp, FramePeriod);
    // Unsigned subtraction keeps the difference right across the counter's wrap.
    const uint32_t since = timeGetTime() - stamp;
    if (since >= FramePeriod) return true;
    host::IdleFor(FramePeriod - since);
    return false;
}
