// Replays in the program: what each recorded game starts from is kept with
// its reads, and a replay's game is played from it instead of the title's.
#pragma once

#include "platform/host/replay.h"

#include <cstdint>
#include <string>

// A checksum of the pictures and sounds of the game's archive (the one the
// start-up keeps, else LibraryPath()): every entry but hs.dat and the music,
// its name and its bytes. 0 when it cannot be read.
uint64_t AssetsChecksum();

// At start-up, once the archive is known good and before the window opens:
// what a replay names (the game's pictures and sounds), when replays are
// recorded or played; a replay to play that cannot be (missing, damaged,
// newer, of other pictures and sounds) ends the program with one line on
// stderr and status 1.
void PrepareReplays();

// PlayGame's first and last steps: the game's start state and its reads are
// recorded from here on, or played back, up to its end. EndRecordedGame
// returns the run's status (see replay::EndGame); it does nothing outside a
// recorded or replayed game.
void StartRecordedGame();
int EndRecordedGame(replay::Ending ending);

// The replay's game: its start state put back, then played to its end.
// Returns the run's status.
int PlayReplayGame();
