// The game's side of a hall of fame: the replay of every game played out is
// sent to the hall the player chose, and the hall's table is fetched to be
// shown from the title. Everything that talks to the network runs on a
// thread of its own; the game only hands over finished replays and asks for
// the last table fetched, so no frame waits for it and nothing it does is
// read by a game (a replay never sees it).
//
// Nothing leaves the machine unless a hall is set: with the URL empty no
// thread is started, no file is touched and every call does nothing.
//
// A game that could not be sent waits in the outbox, one file a game, and
// is sent again at the next start and after the next game, oldest first,
// with a growing wait between tries in the same run. The hall's refusal of a
// game (any 4xx but 429) removes it, with one line on stderr saying why.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace hall {

// One row of the hall's table.
struct Score {
    int32_t rank = 0;
    int64_t id = 0;
    std::string name;
    int32_t score = 0;
    int32_t stage = 0;
};

// What the title's world table shows: the hall's name, its best rows, and
// the best rank a game of this player's was given (0 when none is known).
struct Table {
    std::string hallName;
    std::vector<Score> scores;
    int32_t bestRank = 0;
    bool fetched = false; // ever fetched from this hall (now or in an earlier run)
};

// The best rows the title shows.
constexpr int32_t TableRows = 10;
// The longest the end of a run waits for answers still on their way: with
// the window's own close after it, closing stays under half a second.
constexpr uint32_t ExitWaitMs = 400;
// The wait the end of a run takes: ExitWaitMs, or ZORVANE_HALL_WAIT_MS when it
// holds a number of milliseconds (up to ten minutes), so that a test against a
// slow hall (a sanitizer build's) still sees its answer.
inline uint32_t ExitWait() {
    const char* asked = std::getenv("ZORVANE_HALL_WAIT_MS");
    if (!asked || !*asked) return ExitWaitMs;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(asked, &end, 10);
    return *end == '\0' && ms <= 600000 ? uint32_t(ms) : ExitWaitMs;
}

// "" when `url` names a hall the client can talk to (http:// or https://
// and a host), else why not.
std::string CheckUrl(const std::string& url);
// The name shown over the hall's table: the URL's host (and port).
std::string HallName(const std::string& url);
// $XDG_DATA_HOME/zorvane/outbox (~/.local/share/zorvane/outbox), "" when
// neither XDG_DATA_HOME nor HOME says.
std::string OutboxFolder();
// The outbox's games, oldest first (full paths).
std::vector<std::string> OutboxGames();

// Starts the client for the hall at `url` (an empty URL: nothing, ever):
// the outbox is sent and the table fetched, in the background. `name` goes
// with games that end without a name typed ("" for none).
void StartHall(const std::string& url, const std::string& name);
bool HallOn();
// A recorded game has been played out: its replay file is kept in the
// outbox (written whole, synced, then renamed into place) and the outbox is
// sent in the background.
void SendGame(const std::vector<uint8_t>& replay);
// The last table fetched from the hall (kept on disk between runs, so it
// shows offline too); a fresh one is asked for in the background.
Table WorldTable();
// The end of the run: waits for the answers under way, at most `waitMs`,
// then lets the client go. Whatever was not delivered stays in the outbox.
void FinishHall(uint32_t waitMs = ExitWaitMs);

} // namespace hall
