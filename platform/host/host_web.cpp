// The web host: the game in a browser page, built with Emscripten. The
// picture goes into a canvas, the mouse comes through pointer lock, the
// keyboard from the page's key events, the sound goes out through Web Audio
// and the scores into the browser's IndexedDB; web/pre.js is the page's side
// of each. The game's blocking loops stay as they are: Idle, Present and the
// vertical-blank wait hand the browser its turn (Asyncify).
//
// A page opened with a script (?script=FILE) plays by the headless host's
// rules instead: a virtual clock, the script's input after each frame, the
// mouse always there, and the trace written to the console, so that the same
// script gives the same trace here as under zorvane-headless. Every game is
// kept as a replay, in the replays folder the page keeps in IndexedDB (and a
// page the hall served sends each game played out to it: platform/hall/
// HallWeb.cpp, web/hall.js); ?record=FILE keeps only the first, in FILE in
// the page's memory; ?replay=URL watches one.
#include "platform/host/host.h"
#include "platform/host/host_common.h"
#include "platform/host/mixer.h"
#include "platform/host/replay.h"

#include "hud/ScoreStore.h"
#include "platform/PlatformError.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- the page's side (web/pre.js) ----
// clang-format off
EM_ASYNC_JS(void, zv_js_sleep, (int ms), { await Module.zv.sleep(ms); });
EM_ASYNC_JS(void, zv_js_message_box, (const char* title, const char* text), {
    await Module.zv.messageBox(UTF8ToString(title), UTF8ToString(text));
});
EM_JS(void, zv_js_open_window, (const char* title, int width, int height), {
    Module.zv.openWindow(UTF8ToString(title), width, height);
});
EM_JS(void, zv_js_show, (const uint8_t* rgba, int width, int height, int y, int rows), {
    Module.zv.show(rgba, width, height, y, rows);
});
EM_JS(void, zv_js_presented, (int afterBlank), { Module.zv.presented(afterBlank); });
EM_JS(int, zv_js_window_active, (), { return Module.zv.windowActive() ? 1 : 0; });
EM_JS(void, zv_js_release_pointer, (), { Module.zv.releasePointer(); });
EM_JS(int, zv_js_seconds_of_day, (), {
    const now = new Date();
    return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
});
EM_JS(double, zv_js_date_now, (), { return Date.now(); });
EM_JS(int, zv_js_open_audio, (), { return Module.zv.openAudio(); });
EM_JS(void, zv_js_close_audio, (), { Module.zv.closeAudio(); });
EM_JS(void, zv_js_trace, (const char* line), { Module.zv.trace(UTF8ToString(line)); });
EM_JS(void, zv_js_frame_shown, (int frame), { Module.zv.frameShown(frame); });
EM_JS(int, zv_js_take_stalled_step, (int until), { return Module.zv.takeStalledStep(until); });
EM_JS(int, zv_js_steps_left, (int until), { return Module.zv.stepsLeft(until); });
EM_JS(void, zv_js_poll_pads, (), { Module.zv.pollPads(); });
EM_JS(void, zv_js_scene, (const char* scene), { Module.zv.showScene(UTF8ToString(scene)); });
// clang-format on

namespace {

// The headless host's starting clock and time of day, for scripted pages.
constexpr uint32_t DefaultClock = 1000000;
constexpr int32_t DefaultDaytime = 43200;
constexpr int32_t SecondsPerDay = 86400;
constexpr uint64_t StallMs = 5000;
// The longest the game runs before the browser gets its turn back (ms of
// wall time): the page must stay responsive and show what is drawn.
constexpr double PlayingSlice = 8, ScriptedSlice = 16;

// ---- how the page runs ----
bool scripted = false;
bool tracing = false;
int32_t untilFrame = 0;
std::string traceScene = "-", traceFields;
int32_t frameCount = 0;
double lastTurn = 0; // wall time when the browser last had its turn

// Pacing in real time. The game waits for its next frame by idling until it
// is due; waking the page every millisecond for that costs more than the
// game's drawing. So Idle sleeps through most of a wait, up to a little
// before the frame that the spacing of the last two predicts, and a
// millisecond at a time after that: a frame is never later than a
// millisecond-step wait would make it, unless the game's pace quickens.
double idleEndedAt = -1; // when the last Idle returned
bool idledSinceFrame = false;
double frameStartedAt = -1;  // when the last frame's wait ended
bool waitedForBlank = false; // since the last frame, for the page's figures
double framePeriod = 0;      // between the last two frames' starts (0: unknown)
constexpr double WakeEarlyMs = 2, LongestPeriodMs = 100;

// The game's clock, which a pause holds.
host::HeldClock gameClock;

// The scripted page's virtual clock, as the headless host keeps it.
uint32_t clockMs = DefaultClock;
uint64_t elapsedMs = 0;
uint64_t gameMs = 0; // elapsed while the game's clock runs: the time of day goes by it
int32_t daytimeBase = DefaultDaytime;
uint64_t lastFrameAt = 0;

// ---- window and input ----
bool windowOpen = false;
bool closePending = false;
bool scriptedActive = true; // a scripted page's focus, set by its steps
host::InputLatch input;
bool mouseWanted = false;   // acquired by the game
bool pointerLocked = false; // the page holds the pointer
// The browser took the pointer back while the game held it (not by an Esc
// the page saw): the page counts as away until the next frame has been
// shown, so that the game pauses as for a lost focus.
bool pointerTaken = false;
int32_t pointerTakenAt = 0; // frameCount then
// Esc pressed while the game is paused: the pause ends, and the game finds
// Esc pressed as it goes on, so that Esc abandons a paused game too (where
// the browser keeps the first Esc to give the pointer back, that Esc pauses).
bool escapeAfterPause = false;
double focusGainedAt = 0; // when the page last got the focus
// A click that gives the page the focus is no click of the game's.
constexpr double FocusClickMs = 150;
// The right trigger is a button with some play between pressed and let go.
constexpr int32_t TriggerOn = 10923, TriggerOff = 5461;
int padsAttached = 0;
uint16_t padButtonsDown = 0; // as last polled

// ---- the picture ----
// The canvas's RGBA of each RGB565 value, each channel widened by repeating
// its top bits so that white stays white.
std::vector<uint32_t> rgbaOf;
std::vector<uint16_t> shownPicture; // what the canvas shows, as the game drew it
std::vector<uint32_t> canvasPixels; // the canvas's own pixels
bool showAll = true;

// ---- audio ----
// The mixer runs when the page asks for sound (web/pre.js, on the browser's
// audio clock), between the game's turns: both are on the page's one thread.
host::Mixer mixer;
bool audioOpen = false;
bool audioRunning = false;
std::vector<int16_t> mixOutput;

double Now() {
    return emscripten_get_now();
}

bool WindowHasFocus() {
    return windowOpen && (scripted ? scriptedActive : zv_js_window_active() != 0);
}

bool PointerJustTaken() {
    if (pointerTaken && frameCount > pointerTakenAt + 1) pointerTaken = false;
    return pointerTaken;
}

// A scripted page keeps what the mouse did while it was let go, as the
// headless host does.
void ReleaseMouse() {
    mouseWanted = false;
    pointerTaken = false;
    if (scripted) return;
    if (pointerLocked) zv_js_release_pointer();
    input.ForgetMouse();
}

// The browser's turn: a zero wait lets it handle events and paint; the game
// goes on as soon as it has.
void GiveTurn(int ms) {
    zv_js_sleep(ms);
    lastTurn = Now();
}

void TurnIfDue(double slice) {
    if (Now() - lastTurn >= slice) GiveTurn(0);
}

// A frame is shown: the wait before it, if there was one, ended as it began.
void NoteFrameStart() {
    if (!idledSinceFrame) {
        // Frames back to back: nothing to predict from, this time or next.
        framePeriod = 0;
        frameStartedAt = -1;
        return;
    }
    idledSinceFrame = false;
    framePeriod = frameStartedAt >= 0 ? idleEndedAt - frameStartedAt : 0;
    if (framePeriod > LongestPeriodMs) framePeriod = 0;
    frameStartedAt = idleEndedAt;
}

void IdleInRealTime() {
    int ms = 1;
    if (framePeriod > 0) {
        const double early = frameStartedAt + framePeriod - WakeEarlyMs - Now();
        if (early >= 2) ms = int(early);
    }
    GiveTurn(ms);
    idleEndedAt = lastTurn;
    idledSinceFrame = true;
}

// ---- the scripted page's clock ----
[[noreturn]] void EndRun(int status) {
    throw ProcessEnd{status};
}

// No frame for StallMs: the game waits in a loop that shows nothing (the
// table's wait for the button to come up), so the script's next step is
// taken now, as the headless host does; with none left, the run ends.
void Stalled() {
    lastFrameAt = elapsedMs;
    if (zv_js_take_stalled_step(untilFrame)) return;
    std::fprintf(stderr,
                 "zorvane: no frame presented for %d s of virtual time and no scripted input "
                 "left to end the wait; the run ends\n",
                 int(StallMs / 1000));
    EndRun(3);
}

void Advance(uint32_t ms) {
    clockMs += ms;
    elapsedMs += ms;
    if (!gameClock.held) gameMs += ms;
    if (elapsedMs - lastFrameAt >= StallMs) Stalled();
    TurnIfDue(ScriptedSlice);
}

// ---- the picture into the canvas ----
void MakeRgbaTable() {
    if (!rgbaOf.empty()) return;
    rgbaOf.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
        const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
        rgbaOf[v] = r | g << 8 | b << 16 | 0xFF000000u; // bytes R, G, B, A
    }
}

// Converts the rows that changed since the canvas last showed the picture
// and sends the band they span; a picture that holds still costs a compare.
void ShowPicture(const uint16_t* pixels, int width, int height, int pitch) {
    const size_t area = size_t(width) * size_t(height);
    if (shownPicture.size() != area) {
        shownPicture.assign(area, 0);
        canvasPixels.assign(area, 0xFF000000u);
        showAll = true;
    }
    MakeRgbaTable();
    const size_t rowBytes = size_t(width) * sizeof(uint16_t);
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = pixels + ptrdiff_t(y) * pitch;
        uint16_t* seen = shownPicture.data() + size_t(y) * size_t(width);
        if (!showAll && std::memcmp(seen, src, rowBytes) == 0) continue;
        std::memcpy(seen, src, rowBytes);
        uint32_t* out = canvasPixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = rgbaOf[src[x]];
        if (first < 0) first = y;
        last = y;
    }
    showAll = false;
    if (first >= 0)
        zv_js_show(reinterpret_cast<const uint8_t*>(canvasPixels.data()), width, height, first,
                   last - first + 1);
}

// ---- the stored high-score table ----
// A damaged table in the browser's storage would be played from a copy in
// memory on every load and never saved again, so it is reported once and
// removed before the game looks: the game then starts the player's table
// afresh from the one it came with.

// Where the game keeps a player's own table (web/pre.js keeps the home
// folder in IndexedDB).
std::string StoredTablePath() {
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/home/web_user") +
           "/.local/share/zorvane/scores.lib";
}

// What is wrong with the stored table, as the game would judge it; "" when
// it is sound or there is none.
std::string StoredTableDamage(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "" : std::string("it cannot be read: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    return ScoreArchiveDamage(path);
}

void ReplaceDamagedTable() {
    const std::string path = StoredTablePath();
    const std::string damage = StoredTableDamage(path);
    if (damage.empty()) return;
    std::fprintf(stderr,
                 "zorvane: the stored high-score table %s is damaged (%s); it is replaced by "
                 "the table the game came with\n",
                 path.c_str(), damage.c_str());
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        std::fprintf(stderr, "zorvane: %s cannot be removed: %s\n", path.c_str(),
                     error.message().c_str());
}

// ---- audio ----
// One sample of channel `c` of source frame `i` as signed 16-bit.
int32_t SourceSample(const host::WaveFormat& f, const uint8_t* data, uint32_t i, int c) {
    const int channel = f.channels == 1 ? 0 : c;
    const uint8_t* p = data + size_t(i) * f.blockAlign + size_t(channel) * (f.bitsPerSample / 8);
    if (f.bitsPerSample == 8) return (int32_t(p[0]) - 128) << 8;
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// A sound in the mixer's format: stereo at the device's rate, each device
// frame taken between the two source frames around it.
std::vector<int16_t> DeviceSamples(const host::WaveFormat& format, const uint8_t* data,
                                   uint32_t size) {
    std::vector<int16_t> samples;
    const uint32_t sourceFrames = size / format.blockAlign;
    if (sourceFrames == 0) return samples;
    const uint32_t rate = uint32_t(mixer.rate);
    const uint64_t frames = uint64_t(sourceFrames) * rate / format.samplesPerSec;
    samples.resize(size_t(frames) * 2);
    for (uint64_t i = 0; i < frames; ++i) {
        const uint64_t at = i * format.samplesPerSec; // in 1/rate source frames
        const uint32_t i0 = uint32_t(at / rate);
        const uint32_t i1 = std::min(i0 + 1, sourceFrames - 1);
        const int64_t part = int64_t(at % rate);
        for (int c = 0; c < 2; ++c) {
            const int64_t s0 = SourceSample(format, data, i0, c);
            const int64_t s1 = SourceSample(format, data, i1, c);
            samples[size_t(i) * 2 + size_t(c)] = int16_t(s0 + (s1 - s0) * part / int64_t(rate));
        }
    }
    return samples;
}

// One press of the left button on the page: a click, unless it is what gave
// the page the focus.
void LeftButtonPressed() {
    if (!input.buttonsHeld[0] && WindowHasFocus() &&
        (scripted || Now() - focusGainedAt >= FocusClickMs))
        input.Click();
}

} // namespace

// ===========================================================================
// Called by the page (web/pre.js).
extern "C" {

EMSCRIPTEN_KEEPALIVE void zv_web_key(int code, int down) {
    if (code <= 0 || code > 255) return;
    if (!scripted && down && code == 1 && gameClock.held && !input.keysHeld[1] &&
        !escapeAfterPause) {
        escapeAfterPause = true;
        input.Click();
    }
    if (down)
        input.KeyDown(uint8_t(code));
    else
        input.KeyUp(uint8_t(code));
}

EMSCRIPTEN_KEEPALIVE void zv_web_motion(int dx, int dy) {
    if (mouseWanted && pointerLocked) input.Move(dx, dy);
}

// A click on the picture counts whether the game holds the mouse or not (it
// is let go while paused); the buttons only while it does.
EMSCRIPTEN_KEEPALIVE void zv_web_button(int index, int down) {
    if (index < 0 || index >= 4) return;
    if (index == 0 && down) LeftButtonPressed();
    if (mouseWanted) input.Button(index, down != 0);
}

// The page lost or won the focus: keys held are let go, and the browser takes
// the pointer back by itself.
EMSCRIPTEN_KEEPALIVE void zv_web_focus(int on) {
    if (scripted) return;
    if (on) {
        focusGainedAt = Now();
        return;
    }
    input.ReleaseKeys();
    mouseWanted = false;
    input.ForgetMouse();
}

// The pointer was locked, or let go; `taken` when the browser took it back
// by itself (web/pre.js).
EMSCRIPTEN_KEEPALIVE void zv_web_pointer(int locked, int taken) {
    pointerLocked = locked != 0;
    if (pointerLocked) {
        pointerTaken = false;
        return;
    }
    input.ForgetMouse();
    if (taken && mouseWanted) {
        pointerTaken = true;
        pointerTakenAt = frameCount;
    }
}

// The pads as polled: how many are attached, the buttons down on any of them
// (bit 1 << PadButton, the right trigger aside), the left stick, the right
// trigger (0..32767).
EMSCRIPTEN_KEEPALIVE void zv_web_pads(int count, int buttons, int leftX, int trigger) {
    if (count < padsAttached) {
        // The last one gone lets go of everything; another still in hand keeps it.
        if (count == 0) {
            input.PadGone();
            padButtonsDown = 0;
        } else {
            input.padsUnplugged += uint32_t(padsAttached - count);
        }
    }
    padsAttached = count;
    if (count == 0) return;
    input.padAttached = true;
    input.padLeftX = int16_t(std::clamp(leftX, -32768, 32767));
    uint16_t down = uint16_t(buttons) & uint16_t(~(1u << host::PadRightTrigger));
    const bool triggerHeld = (padButtonsDown >> host::PadRightTrigger) & 1;
    if (trigger >= TriggerOn || (triggerHeld && trigger >= TriggerOff))
        down |= uint16_t(1u << host::PadRightTrigger);
    for (int b = 0; b < host::PadButtonCount; ++b) {
        const uint16_t bit = uint16_t(1u << b);
        if ((down & bit) && !(padButtonsDown & bit)) input.PadDown(host::PadButton(b));
        if (!(down & bit) && (padButtonsDown & bit)) input.PadUp(host::PadButton(b));
    }
    padButtonsDown = down;
}

// ---- touch (web/pre.js) ----
// A finger's drag, in whole pixels of the picture: the mouse's motion,
// with no pointer to lock.
EMSCRIPTEN_KEEPALIVE void zv_web_touch_motion(int dx, int dy) {
    if (mouseWanted) input.Move(dx, dy);
}

// A swipe or a tap while a name is typed, or the page's pause button: one
// press of the pad's BUTTON, whether or not a pad is attached.
EMSCRIPTEN_KEEPALIVE void zv_web_touch_pad(int button) {
    if (button < 0 || button >= host::PadButtonCount) return;
    input.PadDown(host::PadButton(button));
    input.PadUp(host::PadButton(button));
}

EMSCRIPTEN_KEEPALIVE void zv_web_audio_running(int on) {
    audioRunning = on != 0;
}

// Mixes `frames` stereo frames of everything playing, for the page to hand
// to the browser.
EMSCRIPTEN_KEEPALIVE int16_t* zv_web_mix(int frames) {
    mixOutput.resize(size_t(std::max(frames, 0)) * 2);
    mixer.Mix(mixOutput.data(), uint32_t(std::max(frames, 0)));
    return mixOutput.data();
}

// One step of a page's script, by the headless host's rules: 0 move DX,
// 1 button down, 2 button up, 3 key down, 4 key up, 5 focus (in: 1), 6 close,
// 7 a pad plugged in (1) or out, 8 the stick to VALUE, 9 a pad button down,
// 10 up.
EMSCRIPTEN_KEEPALIVE void zv_web_script(int action, int value) {
    switch (action) {
    case 0:
        if (mouseWanted) input.Move(value, 0);
        break;
    case 1:
    case 2:
        if (action == 1) LeftButtonPressed();
        input.Button(0, action == 1);
        break;
    case 3:
    case 4:
        zv_web_key(value, action == 3);
        break;
    case 5:
        scriptedActive = value != 0;
        if (!scriptedActive) mouseWanted = false;
        break;
    case 6:
        closePending = true;
        break;
    case 7:
        if (value)
            input.padAttached = true;
        else if (input.padAttached)
            input.PadGone();
        break;
    case 8:
        if (input.padAttached) input.padLeftX = int16_t(value);
        break;
    case 9:
    case 10:
        if (value < 0 || value >= host::PadButtonCount || !input.padAttached) break;
        if (action == 9)
            input.PadDown(host::PadButton(value));
        else
            input.PadUp(host::PadButton(value));
        break;
    default:
        break;
    }
}

} // extern "C"

// ===========================================================================
namespace host {

std::vector<std::string> Start(int argc, char** argv) {
    std::vector<std::string> rest;
    std::string recordPath;
    std::string replayPath; // the watched replay, fetched into the page's memory (web/hall.js)
    auto number = [](const std::string& opt, const std::string& v, long long lo, long long hi) {
        char* end = nullptr;
        const long long n = std::strtoll(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || n < lo || n > hi)
            throw std::invalid_argument(opt + ": '" + v + "' is not a whole number from " +
                                        std::to_string(lo) + " to " + std::to_string(hi));
        return n;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scripted") {
            scripted = true;
        } else if (arg == "--trace") {
            tracing = true;
        } else if (arg == "--record") {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a file");
            recordPath = argv[++i];
        } else if (arg == "--replay") {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a file");
            replayPath = argv[++i];
        } else if (arg == "--clock" || arg == "--daytime" || arg == "--until") {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--clock")
                clockMs = uint32_t(number(arg, value, 0, UINT32_MAX));
            else if (arg == "--daytime")
                daytimeBase = int32_t(number(arg, value, 0, SecondsPerDay - 1));
            else
                untilFrame = int32_t(number(arg, value, 1, INT32_MAX));
        } else {
            rest.push_back(arg);
        }
    }
    // Emscripten starts with every permission masked, which would make the
    // player's new files unreadable; a desktop's usual mask instead.
    ::umask(022);
    // The packed archive is the installed game's: the player's scores go to
    // their own table, which the page keeps in IndexedDB.
    const std::string library = ExecutableFolder() + "/data.lib";
    if (::chmod(library.c_str(), 0444) != 0)
        std::fprintf(stderr, "zorvane: %s cannot be made read-only: %s\n", library.c_str(),
                     std::strerror(errno));
    ReplaceDamagedTable();
    // ---- replays: watched, or every game kept (web/hall.js) ----
    // A replay is watched at its own pace, with the viewer's keys, as in the
    // window; otherwise every game is kept, as the window keeps them.
    if (!replayPath.empty())
        replay::PlayBack(replayPath, true, false);
    else if (!recordPath.empty())
        replay::RecordFirstGame(recordPath);
    else
        replay::RecordEveryGame(replay::DefaultFolder());
    // ---- end of replays ----
    lastTurn = Now();
    // A script's frame-0 steps act before anything runs.
    if (scripted) zv_js_frame_shown(0);
    return rest;
}

const char* OptionsHelp() {
    return "Web page (options in the page's address):\n"
           "  ?script=FILE         play FILE's scripted input (as zorvane-headless --script)\n"
           "                       on a virtual clock; with it &clock=MS, &daytime=SECONDS\n"
           "                       and &until=N as zorvane-headless has them\n"
           "  ?trace               write one line per presented frame to the console\n"
           "  ?record=FILE         record the first game into FILE in the page's memory\n"
           "                       (as zorvane-headless --record; read it out with FS.readFile);\n"
           "                       without it every game is kept in the page's replays folder\n"
           "  ?replay=URL          watch the replay at URL at its recorded pace (Space pauses,\n"
           "                       F runs it four times as fast, Esc ends it)\n";
}

// ---- window ----
void OpenWindow(const char* title, int width, int height, bool) {
    // The page decides how large the picture is shown: -fs changes nothing.
    windowOpen = true;
    showAll = true;
    zv_js_open_window(title ? title : "", width, height);
}

void CloseWindow() {
    ReleaseMouse();
    windowOpen = false;
}

void PumpEvents() {
    // Events reach the host while the browser has its turn.
}

bool CloseRequested() {
    const bool was = closePending;
    closePending = false;
    return was;
}

bool WindowActive() {
    return WindowHasFocus() && !PointerJustTaken();
}

// ---- presentation ----
int32_t Present(const uint16_t* pixels, int width, int height, int pitch) {
    if (!windowOpen || !pixels || width <= 0 || height <= 0 || pitch < width) return DDERR_GENERIC;
    ShowPicture(pixels, width, height, pitch);
    zv_js_presented(waitedForBlank);
    waitedForBlank = false;
    ++frameCount;
    if (tracing) {
        const std::string line = "frame=" + std::to_string(frameCount) +
                                 " t=" + std::to_string(Milliseconds()) + " scene=" + traceScene +
                                 traceFields;
        zv_js_trace(line.c_str());
    }
    if (scripted) {
        // A paused game's frames keep a run alive only while a step to come
        // can resume it.
        if (!gameClock.held || zv_js_steps_left(untilFrame)) lastFrameAt = elapsedMs;
        zv_js_frame_shown(frameCount);
        if (untilFrame > 0 && frameCount == untilFrame) closePending = true;
        TurnIfDue(ScriptedSlice);
    } else {
        NoteFrameStart();
        TurnIfDue(PlayingSlice);
    }
    return DD_OK;
}

void RestoreSurfaces() {
    showAll = true;
}

void WaitVerticalBlank() {
    waitedForBlank = true;
    if (scripted) {
        Advance(NextVerticalBlank(clockMs) - clockMs);
        return;
    }
    // Asleep to a millisecond before it, then a millisecond at a time.
    const uint32_t target = NextVerticalBlank(WallMilliseconds());
    for (int32_t left; (left = int32_t(target - WallMilliseconds())) > 0;)
        GiveTurn(std::max(1, left - 1));
}

void MessageBox(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "message box: %s: %s\n", title.c_str(), OneLine(text).c_str());
    if (scripted) return;
    ReleaseMouse();
    zv_js_message_box(title.c_str(), text.c_str());
    lastTurn = Now();
}

// ---- time ----
uint32_t WallMilliseconds() {
    if (scripted) return clockMs;
    return uint32_t(uint64_t(Now()));
}

uint32_t Milliseconds() {
    return gameClock.Now(WallMilliseconds());
}

void HoldClock(bool held) {
    gameClock.Hold(held, WallMilliseconds());
    // The pause has let go of what was pressed in it by now: Esc is kept.
    if (!held && escapeAfterPause) {
        escapeAfterPause = false;
        const bool stillDown = input.keysHeld[1];
        input.KeyDown(1);
        if (!stillDown) input.KeyUp(1);
    }
}

int32_t SecondsOfDay() {
    if (scripted) return int32_t((uint64_t(daytimeBase) + gameMs / 1000) % SecondsPerDay);
    return zv_js_seconds_of_day();
}

uint32_t TimerSeed() {
    if (scripted) return clockMs;
    const uint64_t now = uint64_t(zv_js_date_now());
    return uint32_t(now ^ (now >> 32)) ^ uint32_t(Now() * 1000);
}

void Idle() {
    if (scripted)
        Advance(1);
    else
        IdleInRealTime();
}

// ---- input ----
void ReadKeyboard(uint8_t keys[256]) {
    input.ReadKeys(keys);
}

bool NextKeyPress(uint16_t& press) {
    return input.TakePress(press);
}

bool NextClick() {
    return input.TakeClick();
}

bool ReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]) {
    return input.ReadMouse(mouseWanted && WindowHasFocus(), dx, dy, buttons);
}

bool AcquireMouse() {
    // The pointer itself is locked by a click on the picture: browsers lock
    // it only for the player's own gesture.
    if (!WindowHasFocus()) return false;
    if (!mouseWanted && !scripted) input.ForgetMouse();
    mouseWanted = true;
    return true;
}

void UnacquireMouse() {
    ReleaseMouse();
}

bool ReadPad(PadState& pad) {
    if (!scripted) zv_js_poll_pads();
    input.ReadPad(pad);
    return pad.attached;
}

bool NextPadPress(PadButton& button) {
    if (!scripted) zv_js_poll_pads();
    return input.TakePadPress(button);
}

uint32_t PadsUnplugged() {
    return input.padsUnplugged;
}

// ---- audio ----
bool OpenAudio() {
    if (audioOpen) return true;
    const int rate = zv_js_open_audio();
    if (rate <= 0) return false;
    mixer.Open(2, rate);
    audioOpen = true;
    return true;
}

void CloseAudio() {
    if (!audioOpen) return;
    zv_js_close_audio();
    audioOpen = false;
    audioRunning = false;
    mixer.buffers.clear();
}

int CreateAudioBuffer(const WaveFormat& format, const uint8_t* data, uint32_t size) {
    if (!audioOpen || !PlayablePcm(format, data, size)) return -1;
    return mixer.Create(DeviceSamples(format, data, size), format.blockAlign, format.samplesPerSec);
}

void ReleaseAudioBuffer(int handle) {
    mixer.Release(handle);
}

void PlayAudioBuffer(int handle, bool loop) {
    // Until the player's first click the browser keeps the sound off: a
    // one-shot of that time is over at once rather than heard late.
    if (!audioRunning && !loop) return;
    mixer.Play(handle, loop);
}

void StopAudioBuffer(int handle) {
    mixer.Stop(handle);
}

void SetAudioPosition(int handle, uint32_t bytePosition) {
    mixer.SetPosition(handle, bytePosition);
}

uint32_t AudioBufferStatus(int handle) {
    if (!mixer.Playing(handle)) return 0;
    return AudioStatusPlaying | (mixer.Looping(handle) ? AudioStatusLooping : 0);
}

void PauseAudio(bool paused) {
    mixer.Pause(paused);
}

void SetAudioVolume(int percent) {
    mixer.SetVolume(percent);
}

// ---- trace ----
// The scene is kept whether or not the page traces: the page's touch
// controls change with it (a name typed takes swipes).
bool Tracing() {
    return true;
}

void SetTrace(const char* scene, const std::string& fields) {
    const char* now = scene && *scene ? scene : "-";
    if (traceScene != now && !scripted) zv_js_scene(now);
    traceScene = now;
    traceFields.clear();
    if (!fields.empty()) {
        if (fields[0] != ' ') traceFields = " ";
        traceFields += fields;
    }
}

} // namespace host
