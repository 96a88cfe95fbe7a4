#include "platform/Timing.h"

#include "platform/host/host.h"

uint32_t timeGetTime() {
    return host::Milliseconds();
}

bool FrameDue(uint32_t stamp) {
    // Unsigned subtraction keeps the difference right across the counter's wrap.
    if (timeGetTime() - stamp >= FramePeriod) return true;
    host::Idle();
    return false;
}
