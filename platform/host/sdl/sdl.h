// The SDL2 host: the main window and its picture, keyboard and mouse, the
// pads, the audio device and its mixer, message boxes and the clock. The
// only part of the game that includes SDL.
//
// Its own state and procedures shared between its files: the window
// (window.cpp), the picture in it (picture.cpp, present.cpp), the keyboard
// and mouse (input.cpp), the pads (pads.cpp), the audio device (audio.cpp),
// the clock (clock.cpp) and the options (options.cpp). Only the SDL host's
// own files include this.
#pragma once

#include "platform/host/host_common.h"

#include <SDL.h>

#include <csignal>
#include <cstdint>

namespace sdl_host {

// ---- the window (window.cpp) ----
extern SDL_Window* window;
extern bool videoReady;
extern bool closePending;
// The terminal that started the game has closed (SIGHUP): a close request,
// taken with the next events, as SDL takes SIGTERM and SIGINT.
extern volatile sig_atomic_t hungUp;
extern bool hasFocus;
// --scale: the window is this many times the game's picture, in whole pixels.
extern int windowScale;
// Alt+Enter: between the window and the desktop's full screen. Presentation
// only: the game goes on pumping and pacing as its command line chose.
bool WindowIsFullScreen();
void ToggleFullScreen();
// A hang-up ends the game as SIGTERM does; one its starter ignores (nohup) stays ignored.
void CloseOnHangUp();

// ---- the keyboard and the mouse (input.cpp) ----
extern host::InputLatch input;
extern bool mouseWanted; // acquired by the game
void ReleaseMouse();
// Reads the event queue, unless it was read less than `interval` ms ago.
void PumpAll(uint32_t interval);
// The queue counts as read just now: the next looks wait their interval.
void CountAsPumped();
// Input is read fresh for every frame (keyboard and mouse within the same
// millisecond share one read); a turn of a loop between frames looks every few.
constexpr uint32_t AlwaysPump = 0, InputPump = 1, LoopPump = 4;

// ---- the pads (pads.cpp) ----
void StartPads();
// A pad plugged in or out, a button, the stick or the trigger moved.
void HandlePadEvent(const SDL_Event& e);

// ---- what the window shows (present.cpp) ----
// The window is gone: the next one is shown whole.
void ForgetShownWindow();

} // namespace sdl_host
