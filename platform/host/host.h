// The one seam between the game and the outside world.
//
// Three implementations are chosen at link time: the SDL2 host
// (platform/host/sdl/, the zorvane executable), the headless host
// (platform/host/headless/, zorvane-headless and every test) and the web
// host (platform/host/web/, the browser build). A function added here is
// added to all three. Nothing outside platform/host/sdl/ includes SDL (its
// own tests and benchmarks aside).
//
// Everything here is called from the main thread only.
#pragma once

#include "platform/host/pad.h"
#include "platform/host/sound_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// ---- start-up -------------------------------------------------------------
// Takes the host's own options out of argv (the headless host's --script,
// --trace, ...) and returns the rest, the game's own command line (argv[0]
// excluded). Throws std::invalid_argument with a readable message for a bad
// host option or a malformed script.
std::vector<std::string> Start(int argc, char** argv);
// One paragraph for --help describing the host's own options ("" for none).
const char* OptionsHelp();
// The folder of the running executable (its real path), without a trailing "/".
// The same for every host: platform/ExecutableFolder.cpp.
std::string ExecutableFolder();

// ---- window ---------------------------------------------------------------
// Opens the main window: caption `title`, a drawing area of width x height,
// fixed size, centred. With fullScreen the picture covers the desktop
// (scaled to fit, aspect kept) and the cursor is hidden.
void OpenWindow(const char* title, int width, int height, bool fullScreen);
void CloseWindow();
// Handles pending window and input events once. Never throws: a close
// request is remembered and reported by CloseRequested().
void PumpEvents();
bool CloseRequested();
// True while the main window has the input focus (GetActiveWindow).
bool WindowActive();

// ---- presentation ---------------------------------------------------------
// Shows a width x height RGB565 frame (pitch in pixels). Returns DD_OK, or a
// DirectDraw-style error code: DDERR_SURFACELOST when the display lost its
// surfaces (the headless host can be told to report it), another code when
// the frame could not be shown.
int32_t Present(const uint16_t* pixels, int width, int height, int pitch);
// Restores lost surfaces (RestoreAllSurfaces); contents stay undefined.
void RestoreSurfaces();
// Whether a frame presented is seen at once (a window on a display): the
// start-up then shows its first frame before it has loaded everything. Not
// headless, where nobody waits for it, nor in the page, which shows a frame
// only once the game gives the browser its turn.
bool FramesSeenAtOnce();
// Idles until the next 1/60 s boundary of the clock (the vertical blank).
void WaitVerticalBlank();
// Message box: never returns until dismissed (SDL), or one line on stderr
// (headless, and SDL when no window system can show one).
void MessageBox(const std::string& title, const std::string& text);

// ---- time -----------------------------------------------------------------
// Millisecond counter (timeGetTime): unsigned, wraps; take differences as
// uint32_t. It stands still while the clock is held (a pause).
uint32_t Milliseconds();
// While held, Milliseconds() keeps the value it had; let go, it runs on from
// there, so no timer of the game sees the time in between. The headless
// host's sounds and time of day go by this clock too.
void HoldClock(bool held);
// The clock that is never held, for the platform's own timers (a pause's
// readouts); the same count as Milliseconds() until a first hold.
uint32_t WallMilliseconds();
// Time of day in whole seconds since midnight (the Timer function).
int32_t SecondsOfDay();
// A value that varies from run to run, for reseeding the random generator.
uint32_t TimerSeed();
// Gives the processor away briefly: the SDL host sleeps about 1 ms, the
// headless host advances its virtual clock by 1 ms.
void Idle();
// Idles while the game waits `ms` more milliseconds (at least 1) for what it
// polls for: the SDL and headless hosts idle as Idle does and the game asks
// again; the web host sleeps through the wait at once, since every wake-up
// costs the page a task of the browser's.
void IdleFor(uint32_t ms);

// ---- input ----------------------------------------------------------------
// Keyboard state indexed by DirectInput scan code; a byte is 0x80 while the
// key is down. A press shorter than the time between two reads is still
// reported by the next read (presses are latched from the host's events).
void ReadKeyboard(uint8_t keys[256]);
// The oldest key press not yet taken, in the order the keys went down (a
// press shorter than the time between two reads included; a key held down is
// one press however long the system repeats it). `press` is the scan code,
// plus 0x100 when a Shift key was down as it was pressed. False when none is
// waiting.
bool NextKeyPress(uint16_t& press);
// The oldest click of the left mouse button on the window not yet taken,
// whether the mouse is acquired or not (while it is released, for a pause);
// the click that only gave the window the focus is not one.
bool NextClick();
// Relative mouse motion since the previous read and the button states
// (0x80 while down; [0] is the left button), latched like the keyboard.
// False when the mouse cannot be read (not acquired): dx = 0, no buttons.
bool ReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]);
// Acquire: capture and hide the mouse (relative mode) while the window has
// the focus; unacquire releases it. Returns false when it cannot be done.
bool AcquireMouse();
void UnacquireMouse();

// Game controllers (all those attached seen as one pad: pad.h), read
// as ReadKeyboard gives keys: a press shorter than the time between two reads
// is still seen by the next one. False (and nothing down) when no pad is
// attached.
bool ReadPad(PadState& pad);
// The oldest pad button press not yet taken (in the order they went down).
bool NextPadPress(PadButton& button);
// How many pads have been unplugged since the start.
uint32_t PadsUnplugged();

// ---- audio ----------------------------------------------------------------
// (WaveFormat and the buffer's status bits: sound_format.h.)
bool OpenAudio();
void CloseAudio();
// Creates a static buffer holding `size` bytes of samples in `format`,
// converted once into the device's format. Returns a handle >= 0, or -1 when
// the format is refused or no device is open.
int CreateAudioBuffer(const WaveFormat& format, const uint8_t* data, uint32_t size);
void ReleaseAudioBuffer(int handle);
// Plays from the current position, once or looping.
void PlayAudioBuffer(int handle, bool loop);
// Stops; the position is kept.
void StopAudioBuffer(int handle);
void SetAudioPosition(int handle, uint32_t bytePosition);
uint32_t AudioBufferStatus(int handle);
// Pauses every sound where it is, or lets them all go on from there.
void PauseAudio(bool paused);
// The level of the whole mix, 0 (silent) to 100 (the sounds as stored).
void SetAudioVolume(int percent);

// ---- trace ----------------------------------------------------------------
// True when presented frames are traced (headless --trace); lets callers skip
// building trace fields otherwise.
bool Tracing();
// Scene name and extra " key=value" fields for the trace line of the next
// presented frame.
void SetTrace(const char* scene, const std::string& fields);

} // namespace host
