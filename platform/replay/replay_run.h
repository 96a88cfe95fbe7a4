// What a run does with replays, chosen by the host's options: nothing, every
// game kept in a folder, the first game into a file, or a replay played
// instead of the title's games. Below the hosts: they choose here and look
// here (the trace's clock, the watch for a stalled run), and nothing here
// calls a host.
#pragma once

#include <cstdint>
#include <string>

namespace replay {

// Every game is kept in `folder` as YYYYMMDD-HHMMSS-SCORE.zvr (the local
// time it began, its final score); the best 10 by score and the last 20 stay.
void RecordEveryGame(const std::string& folder);
// The run's first game goes into `path`, opened now: throws
// std::invalid_argument when it cannot be.
void RecordFirstGame(const std::string& path);
// The run plays the replay at `path` instead of the title's games. `paced`:
// at its recorded pace, with the viewer's keys (Esc ends it, Space pauses, F
// runs it at four times the speed); otherwise as fast as the host runs.
// `verify`: the run's status says whether it ended exactly as recorded.
void PlayBack(const std::string& path, bool paced, bool verify);
// Nothing is recorded or played (and any game being recorded is dropped).
void Off();
// $XDG_DATA_HOME/zorvane/replays, or ~/.local/share/zorvane/replays when
// XDG_DATA_HOME is unset or empty; "" when HOME is not set either.
std::string DefaultFolder();

bool Recording();   // games are recorded
bool PlayingBack(); // the run plays a replay
// A replay shown at its pace keeps the viewer's mouse free and paces itself
// by the recorded clock.
bool ShownAtItsPace();
// True while a game is recorded or played back: the reads go through the record.
extern bool active;
// The game's clock as the game last read it (a replay's trace shows it).
uint32_t LastClock();

// What the file names: the game's version and its pictures and sounds.
void SetGameVersion(const std::string& version);
void SetAssetsChecksum(uint64_t checksum);
// Games are recorded in `format` (FormatVersion unless told otherwise): an
// older one, to see that the replays players keep in it still play.
void RecordInFormat(uint16_t format);

} // namespace replay
