// The ten best scores: kept inside the asset archive as the entry "hs.dat",
// read once at start-up and written back in place after every new entry;
// the name-entry screen and the scrolling table.
#pragma once

#include <cstdint>
#include <string>

struct HighScore {
    std::string name; // exactly 10 characters (padded with spaces)
    int32_t score;
    int32_t level; // the stage reached
};

constexpr int32_t HighScoreCount = 10;
constexpr int32_t HighScoreNameLength = 10;
constexpr int32_t HighScoreRecordSize = 18;
constexpr int32_t HighScoreTableSize = HighScoreCount * HighScoreRecordSize; // 180

// Best first: entry 0 is the best score (the HUD shows it).
extern HighScore highScores[HighScoreCount];

// The archive that holds "hs.dat". Empty (the default) means the game's own
// library, LibraryPath(); this is the one place to point the table elsewhere.
extern std::string highScoreArchive;

// Fills highScores from the archive (cleared first: names of ten character-0
// characters, scores and levels 0). An archive that exists but is not valid
// ends the process at once; a damaged "hs.dat" entry is read only as far as
// it safely can be, and never written (ReadStoredTable, hud/ScoreStore.h).
void LoadHighScores();
// Writes highScores back into the archive at the entry's position, never past
// the entry's recorded size, keeping the entries another game saved
// meanwhile (WriteStoredTable). Returns false when the scores could not be
// saved, or not all of them (one line on stderr says so); the table in
// memory stays as it is.
bool SaveHighScores();

// The place a final score takes in the table: the first entry it is strictly
// greater than, or -1 when it does not rank.
int32_t HighScoreRank(int32_t finalScore);
// The end of a game not abandoned with Esc: name entry when `score` ranks,
// then the table (the new row highlighted). With Esc held it does nothing.
void CheckHighScore();

// Congratulates, lets the player type a name of up to 10 characters, inserts
// the new entry at `position` (score, stage) and saves the table.
void EnterHighScoreName(int32_t position);
// Scrolls the table in, holds it 5 s, scrolls it out; a click cuts it short.
// `highlight` is the row drawn in style 1, or -1. Returns once the left
// button is up.
void ShowHighScores(int32_t highlight);
// The hall of fame's best ten, in the table's own screen and scroll, headed
// by the hall's name and the player's best world rank: the last table
// fetched (a fresh one is asked for meanwhile).
void ShowWorldTable();
