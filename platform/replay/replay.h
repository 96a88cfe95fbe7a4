// Replays: a game is a deterministic function of what it reads through the
// host, so recording those reads records the game, and giving them back plays
// it again, on any host.
//
// Every read the game's behaviour depends on goes through here: the clock
// and the time of day, the timer seed, the keyboard, its presses, the mouse
// and its clicks, the pad, the window's focus and close requests, and
// whether a sound still plays. Only the reads of one game are recorded, from
// its per-game reset to the end of its high-score screens (BeginGame to
// EndGame); outside a game, and with replays off, each function is the
// host's own, at the cost of one test of `active`.
//
// The hosts choose what is done from their options (replay_run.h:
// RecordEveryGame, RecordFirstGame, PlayBack); the shell brackets each game
// and keeps the state it starts from; the platform reports each frame shown.
#pragma once

#include "platform/host/host.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/replay_run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

// ---- the game's side ----
// The replay to play, read and checked (format, damage, the pictures and
// sounds it was played with). False with `why` ("FILE is damaged (...)").
bool LoadPlayBack(std::string& why);
const File& PlayedBack();
const std::string& PlayBackPath();
// A game begins: recorded from `start` on, or, playing back, played from
// here on (the caller has put the replay's start state back).
void BeginGame(const StartState& start);
// The game has ended (or its window was closed). Recording: the replay is
// written (a failure costs one line on stderr). Playing back: whether it
// ended as recorded, said in one line when not (and when verifying, in one
// line on stdout when it did); the run's status: 0, or 1 when verifying a
// replay that did not end as recorded, or when it departed.
int EndGame(int32_t score, int32_t stage, Ending ending);
// The replay file of the last game recorded (empty before the first).
const std::vector<uint8_t>& LastRecorded();
// The replay file of the last game recorded (empty before the first).
const std::vector<uint8_t>& LastRecorded();
// The scene ("taunt", "game", "table", ...) of the frame the game is about to
// show; the first frame of each scene is a checkpoint.
void Scene(const char* name);
// The frame presented by the game (or held by a pause) was `pixels`: true
// when a checkpoint is due (every 60 frames, and at the first frame of every
// scene), which the caller gives with Checkpoint, a digest of the game's own
// picture. Playing at its pace, the viewer's keys are taken here.
bool FrameShown(const uint16_t* pixels, int width, int height, int pitch);
void Checkpoint(uint64_t digest);
// Draws the small "REPLAY" mark onto a picture that is about to be shown,
// within x MarkLeft up to MarkRight and y MarkTop up to MarkBottom.
void DrawMark(uint16_t* pixels, int width, int height, int pitch);
constexpr int MarkLeft = 14, MarkTop = 34, MarkRight = 85, MarkBottom = 49;

// ---- the reads, recorded or given back while `active` ----
uint32_t RecordedMilliseconds();
int32_t RecordedSecondsOfDay();
uint32_t RecordedTimerSeed();
bool RecordedFrameDue(uint32_t stamp, uint32_t period);
void RecordedReadKeyboard(uint8_t keys[256]);
bool RecordedNextKeyPress(uint16_t& press);
bool RecordedNextClick();
bool RecordedReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]);
bool RecordedReadPad(host::PadState& pad);
bool RecordedNextPadPress(host::PadButton& button);
uint32_t RecordedPadsUnplugged();
bool RecordedWindowActive();
bool RecordedCloseRequested();
bool RecordedSoundPlaying(int handle);
void PlayBackIdle();
void PlayBackPauseAudio(bool paused);

inline uint32_t Milliseconds() {
    return active ? RecordedMilliseconds() : host::Milliseconds();
}
inline int32_t SecondsOfDay() {
    return active ? RecordedSecondsOfDay() : host::SecondsOfDay();
}
inline uint32_t TimerSeed() {
    return active ? RecordedTimerSeed() : host::TimerSeed();
}
inline void ReadKeyboard(uint8_t keys[256]) {
    if (active)
        RecordedReadKeyboard(keys);
    else
        host::ReadKeyboard(keys);
}
inline bool NextKeyPress(uint16_t& press) {
    return active ? RecordedNextKeyPress(press) : host::NextKeyPress(press);
}
inline bool NextClick() {
    return active ? RecordedNextClick() : host::NextClick();
}
inline bool ReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]) {
    return active ? RecordedReadMouse(dx, dy, buttons) : host::ReadMouse(dx, dy, buttons);
}
inline bool ReadPad(host::PadState& pad) {
    return active ? RecordedReadPad(pad) : host::ReadPad(pad);
}
inline bool NextPadPress(host::PadButton& button) {
    return active ? RecordedNextPadPress(button) : host::NextPadPress(button);
}
inline uint32_t PadsUnplugged() {
    return active ? RecordedPadsUnplugged() : host::PadsUnplugged();
}
inline bool WindowActive() {
    return active ? RecordedWindowActive() : host::WindowActive();
}
inline bool CloseRequested() {
    return active ? RecordedCloseRequested() : host::CloseRequested();
}
// Whether the sound's buffer plays once, not looping (false for a handle below 0).
inline bool SoundPlaying(int handle) {
    if (active) return RecordedSoundPlaying(handle);
    return handle >= 0 && host::AudioBufferStatus(handle) == host::AudioStatusPlaying;
}
// A replay shown at its pace keeps the viewer's mouse free and paces itself
// by the recorded clock, so these are the host's only otherwise.
inline void AcquireMouse() {
    if (!ShownAtItsPace()) host::AcquireMouse();
}
inline void UnacquireMouse() {
    if (!ShownAtItsPace()) host::UnacquireMouse();
}
inline void WaitVerticalBlank() {
    if (!ShownAtItsPace()) host::WaitVerticalBlank();
}
inline void PauseAudio(bool paused) {
    if (PlayingBack())
        PlayBackPauseAudio(paused);
    else
        host::PauseAudio(paused);
}

} // namespace replay
