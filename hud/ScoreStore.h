// Where the high-score table lives, and how it is read and written there.
//
// A game run from its build folder keeps the table inside its own data.lib.
// An installed copy the player cannot write keeps it in a per-user archive
// of the same format, $XDG_DATA_HOME/zorvane/scores.lib, holding the single
// entry "hs.dat", first made from a copy of the installed table. Pictures and
// sounds always come from the installed data.lib.
#pragma once

#include "hud/ModHighScore.h"

#include <cstdint>
#include <string>

// Decides where the table lives and points highScoreArchive there. Called
// once at start-up, before LoadHighScores.
void ChooseScoreArchive();

// The steps of ChooseScoreArchive for a given installed archive and per-user
// path: returns what highScoreArchive becomes ("" keeps the installed
// archive, which is then either writable or never written). A missing
// per-user archive is made from the installed "hs.dat" (written beside it
// and renamed into place, never over one another game made meanwhile). A
// damaged one is reported on stderr and left as it is: the table then comes
// from a copy in memory holding what could be read of it (the rest cleared),
// so nothing the player does this run is written over it. A per-user path
// that cannot be reached (a loop of links, a link to nothing, a folder that
// cannot be read or made) is reported in one line and the scores stay in
// memory. Temporaries of the per-user archive that a killed run left (its own
// name and shape, files no living game holds locked) are removed, and nothing
// else. A file-size limit makes a write fail rather than end the game.
std::string ScoreArchiveFor(const std::string& installed, const std::string& perUser);

// $XDG_DATA_HOME/zorvane/scores.lib, or ~/.local/share/zorvane/scores.lib
// when the variable is unset, empty or not an absolute path; "" when there is
// no home folder either.
std::string PerUserScoreArchive();

// What is wrong with the per-user archive at `path`, in a few words ("it is
// a folder", "\"hs.dat\" overlaps the entry \"X\""), as ScoreArchiveFor
// judges it before it falls back to a copy in memory; "" when it is sound.
std::string ScoreArchiveDamage(const std::string& path);

// True when the player may write the file: a regular file with a write bit
// in its mode, on a file system not mounted read-only, that access(W_OK)
// allows (so a file marked read-only counts as not writable even for root).
bool ArchiveWritable(const std::string& path);

// The stored table: the 180 bytes of "hs.dat" in `path`.
//
// ReadStoredTable fills `bytes` (cleared first) with what the entry holds.
// An archive that exists but is not valid ends the process at once. An entry
// that does not lie wholly inside the archive's data area (after the
// directory, within the file, overlapping no other entry) is damaged: it is
// reported in one stderr line, only what lies inside the file after the
// directory is read, and that archive is never written in this run.
void ReadStoredTable(const std::string& path, uint8_t (&bytes)[HighScoreTableSize]);

// WriteStoredTable writes `bytes` in place over the entry, never beyond its
// recorded size, under an exclusive lock, and flushes it to the disk; the
// file's length, directory and other entries never change. When another
// game has saved since this one last read or wrote the table, the entries
// this game added are placed by their score into the table as it now stands
// instead, so neither game's scores are lost. False (with one stderr line
// saying why) when nothing could be saved (an empty entry among the causes),
// or when the entry is too short to hold the whole table. An archive the player may not write is
// never opened for writing.
bool WriteStoredTable(const std::string& path, const uint8_t (&bytes)[HighScoreTableSize]);

// Forgets what this run knows of every archive's table (what it last read or
// wrote, which archives it refused), as a new run would start.
void ForgetStoredTables();
