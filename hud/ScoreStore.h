// Where the high-score table lives. A game run from its build folder keeps
// the table inside its own data.lib. An installed copy the player cannot
// write keeps it in a per-user archive of the same format,
// $XDG_DATA_HOME/zorvane/scores.lib, holding the single entry "hs.dat",
// first made from a copy of the installed table. Pictures and sounds always
// come from the installed data.lib.
#pragma once

#include <string>

// Decides where the table lives and points highScoreArchive there. Called
// once at start-up, before LoadHighScores.
void ChooseScoreArchive();

// The steps of ChooseScoreArchive for a given installed archive and per-user
// path: returns what highScoreArchive becomes ("" keeps the installed
// archive). A missing per-user archive is made from the installed "hs.dat".
// A damaged one is reported on stderr and left as it is: the table then
// comes from a private copy holding what could be read of it (the rest
// cleared), so nothing the player does this run is written over it.
std::string ScoreArchiveFor(const std::string& installed, const std::string& perUser);

// $XDG_DATA_HOME/zorvane/scores.lib, or ~/.local/share/zorvane/scores.lib
// when the variable is unset, empty or not an absolute path; "" when there is
// no home folder either.
std::string PerUserScoreArchive();

// True when the player may write the file: access(W_OK) allows it and its
// mode has a write bit (so a file marked read-only counts as not writable
// even for root).
bool ArchiveWritable(const std::string& path);
