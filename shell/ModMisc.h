// The asset catalogue, the player's death sequence and the geometry helpers
// of the enemy motion.
#pragma once

#include <cstdint>
#include <string>

class LibFile;

// Why the game's archive at `path` cannot be played from (missing, not a
// regular file, unreadable, not an archive), as a sentence's end naming the
// path; "" when it can, and then `lib` has it open.
std::string GameArchiveProblem(const std::string& path, LibFile& lib);
std::string GameArchiveProblem(const std::string& path);
// At start-up: a data.lib the game cannot play from ends the program at once
// with a message box (which leaves its line on stderr) and status 1; one it
// can is kept open for the loaders.
void CheckGameArchive();
// One line on stderr when the archive has no entry of that name; the game
// goes on without it.
void ReportMissingEntry(const LibFile& lib, const std::string& name);

// Loads every game picture (bkg.bmp .. intro.bmp) into its sprite id.
void LoadSprites();
// Loads the six sounds into their sound ids.
void LoadSounds();
// The music's score: data.lib's entry, which no game picture or sound
// depends on (the replays' checksum leaves it out).
constexpr const char* MusicEntry = "music.dat";
// Hands the score to the music; without it (or with a damaged one) the game
// plays on without music, after one line on stderr.
void LoadMusicScore();

// The ship blows up, the survivors leave in single file, the Vexan gloats.
// Always ends with quitRequested set.
void RunDeathSequence();

// Distance between (ax, ay) and (bx, by).
float Distance(float ax, float ay, float bx, float by);
// Steering angle in radians from a to b: atan(dx / dy), plus 3.1415 when the
// target lies below, 0 on the same row.
double AngleTo(float ax, float ay, float bx, float by);
