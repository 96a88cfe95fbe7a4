// The headless host's window, display, message boxes and audio device as the
// game left them, and the failures it can be told to report (headless.h lists
// the rest of its test interface).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

void FailNextPresent(int32_t code); // the next Present returns this code
void SetAudioAvailable(bool on);    // whether OpenAudio succeeds

// The main window as last opened (title "" while none is open).
bool WindowOpen();
bool WindowFullScreen();
const std::string& WindowTitle();
// "TITLE: TEXT" of each box shown, line breaks in TEXT written as " | ".
const std::vector<std::string>& MessageBoxes();
// Times RestoreSurfaces was called since the last Reset.
int32_t RestoreCount();
// The audio device and how many buffers are alive on it.
bool AudioOpen();
int32_t AudioBufferCount();
// Whether the sounds are paused, the level of the mix (0..100), and whether
// the game's clock is held.
bool AudioPaused();
int AudioVolume();
bool ClockHeld();

} // namespace headless
