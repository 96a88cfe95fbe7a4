// The headless host's window and what is presented in it: no window at
// all, but the frames are counted (and kept, for the tests), each one traced
// and followed by the script's steps and the built-in player's, and a
// message box is one line on stderr.
#include "platform/host/headless/present.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/state.h"
#include "platform/host/host.h"

#include "platform/PlatformError.h"
#include "platform/autopilot/autopilot.h"
#include "platform/replay/replay_run.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace headless::state {

namespace {

// The main window as last opened.
struct Window {
    bool open = false;
    bool fullScreen = false;
    std::string title;
};
Window window;

// The last frame kept, and what the tests asked of the presents. The frame
// is made when first kept or asked for: a run that keeps none (the program's
// own) has no memory in it.
struct Frames {
    std::vector<uint16_t> last;
    bool keep = true;
    int32_t failNext = DD_OK;
    int32_t restores = 0;
};
Frames frames;

std::vector<std::string> messageBoxes;
} // namespace

int32_t frameCount = 0;

void ResetPresent() {
    window = Window{};
    frameCount = 0;
    frames = Frames{};
    messageBoxes.clear();
}

} // namespace headless::state

using namespace headless::state;

// ===========================================================================
namespace host {

void OpenWindow(const char* title, int, int, bool fullScreen) {
    window.open = true;
    window.title = title ? title : "";
    window.fullScreen = fullScreen;
}

void CloseWindow() {
    window.open = false;
    window.title.clear();
    window.fullScreen = false;
}

void PumpEvents() {}

int32_t Present(const uint16_t* pixels, int width, int height, int pitch) {
    if (frames.failNext != DD_OK) {
        int32_t code = frames.failNext;
        frames.failNext = DD_OK;
        return code;
    }
    if (width <= 0 || height <= 0 || pitch < width || !pixels) return DDERR_INVALIDPARAMS;
    if (frames.keep) {
        frames.last.resize(size_t(width) * size_t(height));
        if (pitch == width) {
            std::memcpy(frames.last.data(), pixels, frames.last.size() * sizeof(uint16_t));
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(&frames.last[size_t(y) * width], pixels + size_t(y) * pitch,
                            size_t(width) * sizeof(uint16_t));
        }
    }
    ++frameCount;
    InputChanged();
    // A paused game's frames keep a run alive only while a step to come can
    // resume it.
    if (!gameClock.held || StepsLeft() || replay::PlayingBack()) lastFrameAt = elapsedMs;
    TraceFrame(pixels, width, height, pitch);
    RunScriptUpTo(frameCount);
    if (autopilot::Enabled()) autopilot::Frame(traceScene, traceFields);
    if (untilFrame > 0 && frameCount == untilFrame) closePending = true;
    return DD_OK;
}

bool FramesSeenAtOnce() {
    return false;
}

void RestoreSurfaces() {
    ++frames.restores;
}

void MessageBox(const std::string& title, const std::string& text) {
    const std::string flat = OneLine(text);
    std::string entry = title + ": " + flat;
    messageBoxes.push_back(entry);
    std::fprintf(stderr, "message box: %s\n", entry.c_str());
}

} // namespace host

// ===========================================================================
namespace headless {

int32_t FrameCount() {
    return frameCount;
}
const std::vector<uint16_t>& LastFrame() {
    // Black until a frame is kept.
    if (frames.last.empty()) frames.last.assign(640 * 480, 0);
    return frames.last;
}

void KeepFrames(bool on) {
    frames.keep = on;
}

const std::vector<std::string>& MessageBoxes() {
    return messageBoxes;
}

void FailNextPresent(int32_t code) {
    frames.failNext = code;
}

bool WindowOpen() {
    return window.open;
}
bool WindowFullScreen() {
    return window.fullScreen;
}
const std::string& WindowTitle() {
    return window.title;
}

int32_t RestoreCount() {
    return frames.restores;
}

} // namespace headless
