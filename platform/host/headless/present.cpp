// The headless host's window and what is presented in it: no window at
// all, but the frames are counted (and kept, for the tests), each one traced
// and followed by the script's steps and the built-in player's, and a
// message box is one line on stderr.
#include "platform/host/headless/devices.h"
#include "platform/host/headless/headless.h"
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
bool windowOpen = false;
bool windowFullScreen = false;
std::string windowTitle;

std::vector<uint16_t> lastFrame(640 * 480, 0);
bool keepFrames = true;
int32_t failNextPresent = DD_OK;
int32_t restoreCount = 0;

std::vector<std::string> messageBoxes;
} // namespace

int32_t frameCount = 0;

void ResetPresent() {
    windowOpen = false;
    windowFullScreen = false;
    windowTitle.clear();
    frameCount = 0;
    lastFrame.assign(640 * 480, 0);
    keepFrames = true;
    failNextPresent = DD_OK;
    restoreCount = 0;
    messageBoxes.clear();
}

} // namespace headless::state

using namespace headless::state;

// ===========================================================================
namespace host {

void OpenWindow(const char* title, int, int, bool fullScreen) {
    windowOpen = true;
    windowTitle = title ? title : "";
    windowFullScreen = fullScreen;
}

void CloseWindow() {
    windowOpen = false;
    windowTitle.clear();
    windowFullScreen = false;
}

void PumpEvents() {}

int32_t Present(const uint16_t* pixels, int width, int height, int pitch) {
    if (failNextPresent != DD_OK) {
        int32_t code = failNextPresent;
        failNextPresent = DD_OK;
        return code;
    }
    if (width <= 0 || height <= 0 || pitch < width || !pixels) return DDERR_INVALIDPARAMS;
    if (keepFrames) {
        lastFrame.resize(size_t(width) * size_t(height));
        if (pitch == width) {
            std::memcpy(lastFrame.data(), pixels, lastFrame.size() * sizeof(uint16_t));
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(&lastFrame[size_t(y) * width], pixels + size_t(y) * pitch,
                            size_t(width) * sizeof(uint16_t));
        }
    }
    ++frameCount;
    // A paused game's frames keep a run alive only while a step to come can
    // resume it.
    if (!gameClock.held || StepsLeft() || replay::PlayingBack()) lastFrameAt = elapsedMs;
    TraceFrame(pixels, width, height, pitch);
    RunScriptUpTo(frameCount);
    if (autopilot::Enabled()) autopilot::Frame(traceScene, traceFields);
    if (untilFrame > 0 && frameCount == untilFrame) closePending = true;
    return DD_OK;
}

void RestoreSurfaces() {
    ++restoreCount;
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
    return lastFrame;
}

void KeepFrames(bool on) {
    keepFrames = on;
}

const std::vector<std::string>& MessageBoxes() {
    return messageBoxes;
}

void FailNextPresent(int32_t code) {
    failNextPresent = code;
}

bool WindowOpen() {
    return windowOpen;
}
bool WindowFullScreen() {
    return windowFullScreen;
}
const std::string& WindowTitle() {
    return windowTitle;
}

int32_t RestoreCount() {
    return restoreCount;
}

} // namespace headless
