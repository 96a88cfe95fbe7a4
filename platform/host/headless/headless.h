// The headless host as the tests and zorvane-headless's own options drive it:
// a fresh host, its clock and time of day, an input script, when the run
// ends, and what the program has shown. The input it can be given directly
// is in input.h; its devices and the failures it can be told to report in
// devices.h. Only code linked with the headless host may include these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// Back to a fresh host: clock 1000000 ms (not held), time of day 43200 s, no
// script, no input held, no pad, frame count 0, frames kept, trace off, no
// pending failures, audio available at volume 100, no watch for stalled runs,
// no replay recorded or played (replay::Off), the built-in player off.
void Reset();
// SetClock sets the game's clock and lets go of a hold.
void SetClock(uint32_t ms);
void SetDaytime(int32_t seconds);

// An input script (platform/host/script.h): throws std::invalid_argument
// naming the line for a malformed one. Frame 0 actions take effect at once;
// frame N actions right after frame N is presented.
//
// Loading a script (and host::Start) also watches for a stalled run: once
// 5000 ms of virtual time pass without a presented frame, the next step is
// taken then (and again after as long again); with no step left, or only
// steps after the SetUntil frame, the host's clock (Idle, WaitVerticalBlank)
// writes one line on stderr and throws ProcessEnd{3}. A paused game's frames
// count only while a step is left to come.
void LoadScript(const std::string& text);
// After frame N is presented, a close request is made (0: never).
void SetUntil(int32_t frame);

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
// Writes a width x height RGB565 picture (pitch in pixels) as a 24-bit BMP;
// false when the file cannot be written.
bool WriteBmp(const std::string& path, const uint16_t* pixels, int width, int height, int pitch);

} // namespace headless
