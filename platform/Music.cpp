#include "platform/Music.h"
#include "platform/MusicMix.h"

#include "platform/MusicScore.h"
#include "platform/Settings.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// ---- what the main thread keeps of the music (its messages to the mixer: MusicMix.h) ----
// Scores once loaded stay for the run: a mixer may still hold a piece of one.
std::vector<std::unique_ptr<music::Score>> scores;
int pieceIndex[MusicPieceCount] = {-1, -1, -1};
uint32_t requests = 0;
bool offForRun = false;

} // namespace

const char* MusicPieceName(MusicPiece piece) {
    static const char* const names[MusicPieceCount] = {"title", "play", "meteor"};
    return piece >= 0 && piece < MusicPieceCount ? names[piece] : "";
}

bool LoadMusic(const uint8_t* bytes, size_t size, std::string& why) {
    auto score = std::make_unique<music::Score>();
    if (!music::DecodeScore(bytes, size, *score, why)) return false;
    int found[MusicPieceCount];
    for (int p = 0; p < MusicPieceCount; ++p) {
        found[p] = -1;
        for (size_t i = 0; i < score->pieces.size(); ++i)
            if (score->pieces[i].name == MusicPieceName(MusicPiece(p))) found[p] = int(i);
        if (found[p] < 0) {
            why = std::string("the score has no piece \"") + MusicPieceName(MusicPiece(p)) + "\"";
            return false;
        }
    }
    std::copy(std::begin(found), std::end(found), std::begin(pieceIndex));
    scores.push_back(std::move(score));
    music_mix::loaded.store(scores.back().get(), std::memory_order_release);
    return true;
}

void PlayMusic(MusicPiece piece) {
    if (piece < 0 || piece >= MusicPieceCount || pieceIndex[piece] < 0) return;
    ++requests;
    music_mix::request.store((requests << 8) | uint32_t(pieceIndex[piece] + 1),
                             std::memory_order_release);
}

void FadeOutMusic() {
    ++requests;
    music_mix::request.store(requests << 8, std::memory_order_release);
}

void ApplyMusicSettings() {
    music_mix::volume.store(std::clamp(settings.musicVolume, 0, 100), std::memory_order_relaxed);
    music_mix::enabled.store(MusicOn(), std::memory_order_relaxed);
}

void TurnMusicOffForRun() {
    offForRun = true;
    ApplyMusicSettings();
}

bool MusicOn() {
    return settings.music && !offForRun;
}

void ToggleMusic() {
    const bool on = !MusicOn();
    offForRun = false;
    settings.music = on;
    ApplyMusicSettings();
}

void ResetMusic() {
    music_mix::loaded.store(nullptr);
    for (int& p : pieceIndex)
        p = -1;
    music_mix::request.store(0);
    requests = 0;
    music_mix::enabled.store(true);
    offForRun = false;
    music_mix::volume.store(100);
    music_mix::Reset();
}
