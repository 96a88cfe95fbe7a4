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
//
// Its own state and procedures shared between its files: how the page runs
// (options.cpp), its clock and the browser's turns (clock.cpp), a scripted
// page's steps (scripted.cpp), the keyboard, mouse and pads (input.cpp), the
// window, the canvas and the trace (window.cpp), the sounds (audio.cpp), the
// stored high-score table (scores.cpp). Only the web host's own files
// include this.
#pragma once

#include "platform/host/host_common.h"
#include "platform/host/script.h"

#include <cstdint>
#include <string>

namespace web_host {

// The headless host's starting clock and time of day, for scripted pages.
constexpr uint32_t DefaultClock = 1000000;
constexpr int32_t DefaultDaytime = 43200;
constexpr int32_t SecondsPerDay = 86400;
constexpr uint64_t StallMs = 5000;
// The longest the game runs before the browser gets its turn back (ms of
// wall time): the page must stay responsive and show what is drawn.
constexpr double PlayingSlice = 8, ScriptedSlice = 16;

// ---- how the page runs (options.cpp) ----
extern bool scripted; // a page opened with a script: the headless host's rules
extern bool tracing;
extern int32_t untilFrame;

// ---- the clock and the browser's turns (clock.cpp) ----
extern double lastTurn; // wall time when the browser last had its turn
// The game's clock, which a pause holds.
extern host::HeldClock gameClock;
// The scripted page's virtual clock, as the headless host keeps it.
extern uint32_t clockMs;
extern uint64_t elapsedMs;
extern uint64_t gameMs; // elapsed while the game's clock runs: the time of day goes by it
extern int32_t daytimeBase;
extern uint64_t lastFrameAt;
double Now();
// The browser's turn: a zero wait lets it handle events and paint; the game
// goes on as soon as it has.
void GiveTurn(int ms);
void TurnIfDue(double slice);
// The whole milliseconds a sleep takes to end at wall time `target` (0: it
// has come).
int MillisecondsTo(uint32_t target);
void Advance(uint32_t ms);

// ---- a scripted page's steps (scripted.cpp) ----
extern script::Cursor steps;
// Reads and checks the page's script; a script that cannot be used is said
// on the page, and the game never starts.
void LoadScript(const std::string& path);
void RunScriptUpTo(int32_t frame);
// No frame for StallMs: takes the next step, or ends the run.
void Stalled();

// ---- the keyboard, the mouse and the pads (input.cpp) ----
extern host::InputLatch input;
extern bool mouseWanted;    // acquired by the game
extern bool scriptedActive; // a scripted page's focus, set by its steps
bool WindowHasFocus();
void ReleaseMouse();
// One press of the left button on the page: a click, unless it is what gave
// the page the focus.
void LeftButtonPressed();
void KeyChanged(int code, bool down);
// The browser took the pointer back in play: the page counts as away until
// the next frame has been shown.
bool PointerJustTaken();
// The game's clock let go after a pause: an Esc pressed in it is pressed again.
void PauseEnded();

// ---- the window (window.cpp) ----
extern bool windowOpen;
extern bool closePending;
extern int32_t frameCount; // frames presented

// ---- the stored high-score table (scores.cpp) ----
void ReplaceDamagedTable();

} // namespace web_host
