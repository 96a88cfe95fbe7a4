// Controls of the headless host for tests and for zorvane-headless's own
// options. Only code linked with the headless host may include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// Back to a fresh host: clock 1000000 ms (not held), time of day 43200 s, no
// script, no input held, no pad, frame count 0, frames kept, trace off, no
// pending failures, audio available at volume 100, no watch for stalled runs,
// no replay recorded or played (replay::Off).
void Reset();
void SetClock(uint32_t ms);
void SetDaytime(int32_t seconds);

// Input script, lines "FRAME ACTION [ARG]" ('#' starts a comment). Throws
// std::invalid_argument naming the line (at most 200 characters of it) for a
// malformed one. Frame 0 actions take effect at once; frame N actions right
// after frame N is presented.
// Actions: move DX, down left, up left, down KEY, up KEY, focus out, focus in
// (SetWindowActive), pad in, pad out (PadAttached), stick X (PadStick),
// close. DX beyond the 32-bit range is held at its end. KEY may also be a pad
// button: pad-a, pad-b, pad-x, pad-y, pad-back, pad-start, pad-lb, pad-rb,
// pad-up, pad-down, pad-left, pad-right, pad-rt (host::PadButton's order).
// KEY is esc, enter, backspace, space, lshift, rshift, lctrl, rctrl,
// arrowleft, arrowright, arrowup, arrowdown, pause, minus, equals, kpminus,
// kpplus, a-z, 0-9 (the digit keys), kp0-kp9, or a DirectInput scan code of
// two or more digits ("01" is Esc, "57" Space).
//
// Loading a script (and host::Start) also watches for a stalled run: once
// 5000 ms of virtual time pass without a presented frame, the next step is
// taken then (and again after as long again); with no step left, or only
// steps after the SetUntil frame, the host's clock (Idle, WaitVerticalBlank)
// writes one line on stderr and throws ProcessEnd{3}. A paused game's frames
// count only while a step is left to come.
// SetClock sets the game's clock and lets go of a hold.
void LoadScript(const std::string& text);
// After frame N is presented, a close request is made (0: never).
void SetUntil(int32_t frame);

// Direct input, seen by the next keyboard or mouse read.
void KeyDown(int scanCode);
void KeyUp(int scanCode);
void MouseMove(int32_t dx); // dropped while the mouse is not acquired
void MouseButton(int button, bool down);
// A game controller plugged in or out (unplugging lets go of everything on
// it), its buttons (host::PadButton) and its left stick.
void PadAttached(bool on);
void PadButton(int button, bool down);
void PadStick(int16_t leftX);
void RequestClose();

// What the program has shown.
int32_t FrameCount();                     // frames presented so far
const std::vector<uint16_t>& LastFrame(); // the last presented frame, 640 x 480
// Whether Present keeps a copy of each frame for LastFrame (on after Reset).
// zorvane-headless turns it off, as nothing there reads it; while it is off
// LastFrame holds the last frame presented while it was on.
void KeepFrames(bool on);
void KeepTrace(bool on); // collect trace lines in memory
const std::vector<std::string>& TraceLines();
// "TITLE: TEXT" of each box shown, line breaks in TEXT written as " | ".
const std::vector<std::string>& MessageBoxes();

// Failure injection.
void FailNextPresent(int32_t code); // the next Present returns this code
void SetAudioAvailable(bool on);    // whether OpenAudio succeeds
void SetMouseAvailable(bool on);    // whether the mouse can be read

// ---- more controls and observations ----
// Whether the main window has the focus (default true). Losing it unacquires
// the mouse, as the window system does.
void SetWindowActive(bool on);
bool MouseAcquired();
// The main window as last opened (title "" while none is open).
bool WindowOpen();
bool WindowFullScreen();
const std::string& WindowTitle();
// The audio device and how many buffers are alive on it.
bool AudioOpen();
int32_t AudioBufferCount();
// Whether the sounds are paused, the level of the mix (0..100), and whether
// the game's clock is held.
bool AudioPaused();
int AudioVolume();
bool ClockHeld();
// Times RestoreSurfaces was called since the last Reset.
int32_t RestoreCount();
// Writes a width x height RGB565 picture (pitch in pixels) as a 24-bit BMP;
// false when the file cannot be written.
bool WriteBmp(const std::string& path, const uint16_t* pixels, int width, int height, int pitch);

} // namespace headless
