// The music under the sounds: the score from data.lib, the piece of the
// scene that runs (the shell says which as each scene starts), a short
// crossfade from one piece to the next, a slow fade when the ship is lost,
// and the settings' music and music_volume. The device's mixer asks for it
// frame by frame, below the sounds and before the volume and the pause, so
// the pause holds it where it is and the volume and mute reach it.
//
// Nothing the game reads comes from here. With the music off (or no score)
// the mixer's frames are left exactly as they were.
//
// The scene's calls come from the main thread; MixMusicFrame from the
// mixer, which may run on the sound device's own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum MusicPiece : int32_t { MusicTitle, MusicPlay, MusicMeteor, MusicPieceCount };

// The name each piece has in the score: "title", "play", "meteor".
const char* MusicPieceName(MusicPiece piece);
// Takes the score "music.dat" holds; false with `why` when it is not one or
// lacks one of the three pieces (the game then plays without music).
bool LoadMusic(const uint8_t* bytes, size_t size, std::string& why);
// The scene's piece: crossfades to it, unless it plays already.
void PlayMusic(MusicPiece piece);
// Fades whatever plays out, slowly (the ship is lost, the game is over).
void FadeOutMusic();
// settings.music and settings.musicVolume, as they stand now: off fades the
// music out quickly; on starts the scene's piece from its start.
void ApplyMusicSettings();
// --no-music: no music this run, whatever settings.music says (which is what
// the settings file keeps).
void TurnMusicOffForRun();
// Whether music plays: settings.music, unless turned off for the run.
bool MusicOn();
// The music key: music off if it is on, else on (settings.music then says
// so); applied at once.
void ToggleMusic();

// The mixer's call for each frame it mixes: adds the music's frame (full
// scale 32767) to `frame` of `channels` channels at `rate` frames a second.
void MixMusicFrame(float* frame, int channels, int rate);

// Crossfade and fade lengths.
constexpr uint32_t MusicCrossfadeMs = 500;
constexpr uint32_t MusicFadeOutMs = 2500;
constexpr uint32_t MusicSwitchOffMs = 250;

// Back to no score and nothing playing (tests; no mixer may be running).
void ResetMusic();
