// The headless host as the tests and zorvane-headless's own options drive it,
// one header for each of its files, so that a test rebuilds only with what it
// uses: here a fresh host; its clock and time of day in clock.h; an input
// script and when the run ends in scripted.h; the frames presented in
// present.h; the trace and pictures written in trace.h; the input it can be
// given directly in input.h; its window, message boxes, audio device and the
// failures it can be told to report in devices.h. Every test begins and ends
// with a fresh host (tests/support/HeadlessTestMain.cpp); a test includes
// this only to start afresh within itself. Only code linked with the headless
// host may include these.
#pragma once

namespace headless {

// Back to a fresh host: clock 1000000 ms (not held), time of day 43200 s, no
// script, no input held, no pad, frame count 0, frames kept, trace off, no
// pending failures, audio available at volume 100, no watch for stalled runs,
// no replay recorded or played (replay::Off), the built-in player off.
void Reset();

} // namespace headless
