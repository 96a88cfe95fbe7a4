// Arbitrary bytes as a headless input script: loaded, then the steps of its
// first frames run against the host's input. A malformed script may be
// refused (std::invalid_argument) with a message of bounded length; nothing
// may crash, overflow or read out of bounds.
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/host.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// The longest message a refusal can give: the line and one word of it, each
// cut to 200 characters, and the words around them.
constexpr size_t LongestMessage = 512;
constexpr int FramesRun = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The host's bookkeeping (latched keys, the press queue, the frame count)
    // is forgotten now and then; a reset each run would cost more than the parse.
    static uint32_t runs = 0;
    if (runs++ % 4096 == 0) {
        headless::Reset();
        headless::KeepFrames(false);
    }
    headless::SetWindowActive(true);
    (void)host::AcquireMouse();
    try {
        headless::LoadScript(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::invalid_argument& e) {
        if (std::string(e.what()).size() > LongestMessage) __builtin_trap();
        return 0;
    }
    // Frame N's steps run right after frame N is presented; motion, presses,
    // focus changes and close requests are taken and read back.
    static const uint16_t pixel = 0;
    const int32_t first = headless::FrameCount();
    uint8_t keys[256], buttons[4];
    int32_t dx, dy;
    for (int32_t frame = 1; frame <= FramesRun; ++frame) {
        if (host::Present(&pixel, 1, 1, 1) != 0) __builtin_trap();
        if (headless::FrameCount() != first + frame) __builtin_trap();
        host::ReadKeyboard(keys);
        (void)host::ReadMouse(dx, dy, buttons);
        (void)host::CloseRequested();
    }
    return 0;
}
