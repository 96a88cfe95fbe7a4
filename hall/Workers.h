// The verification workers: processes of their own, forked at start-up
// before any thread exists, each with the engine loaded once. A worker plays
// each replay in a child forked from that pristine image, so that no game
// sees another's state and a replay that crashes or never ends costs only
// its child. The request threads queue replays here and wait; they never
// play a game.
#pragma once

#include "hall/Verify.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hall {

// Forks `count` workers, each loading the engine from `dataPath`, and waits
// until all are ready; then starts one thread per worker that hands it the
// queued replays. At most `queueLength` replays wait at once. With a count
// of 0 no process is forked: replays are played in this process, one at a
// time (for the fuzz targets, which need to see inside the play). False with
// why when the engine cannot be loaded.
bool StartWorkers(int count, const std::string& dataPath, size_t queueLength, std::string& why);
// Ends the workers once the replays in hand are played.
void StopWorkers();

// The pictures' and sounds' checksum of the workers' data.lib.
uint64_t WorkersAssetsChecksum();

enum class Queued {
    Played, // the verdict is filled in
    Full,   // too many replays wait already
    Lost,   // no worker is left to play it
};
// Queues the replay and waits for its verdict; `seconds` is the CPU time its
// play may take.
Queued PlayOnWorker(const std::vector<uint8_t>& bytes, int seconds, Verdict& verdict);

// What a worker does with one replay: plays it in a child forked from this
// process (LoadEngine done, no other thread), which may take `seconds` of
// CPU time; `closeInChild` (the worker's socket, or -1) is closed there.
Verdict PlayInChild(const std::vector<uint8_t>& bytes, int seconds, int closeInChild);

// For the figures: replays waiting, workers alive, and the verification
// times seen (each verdict's wall time from the worker taking it).
size_t ReplaysWaiting();
int WorkersAlive();
int WorkersStarted();
// Seconds to tell a client to wait before trying again when the queue is full.
int SecondsUntilRoom();

} // namespace hall
