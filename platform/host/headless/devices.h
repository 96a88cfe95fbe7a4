// The headless host's window, display and audio device as the game left
// them, and the failures it can be told to report. Only code linked with the
// headless host may include this.
#pragma once

#include <cstdint>
#include <string>

namespace headless {

void FailNextPresent(int32_t code); // the next Present returns this code
void SetAudioAvailable(bool on);    // whether OpenAudio succeeds

// The main window as last opened (title "" while none is open).
bool WindowOpen();
bool WindowFullScreen();
const std::string& WindowTitle();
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
