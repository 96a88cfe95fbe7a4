#include "platform/Music.h"

#include "platform/MusicScore.h"
#include "platform/MusicSynth.h"
#include "platform/Settings.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// ---- what the main thread says, read by the mixer ----
// Scores once loaded stay for the run: a mixer may still hold a piece of one.
std::vector<std::unique_ptr<music::Score>> scores;
std::atomic<const music::Score*> loaded{nullptr};
int pieceIndex[MusicPieceCount] = {-1, -1, -1};
// The last request: its serial number above, the piece + 1 (0: fade out) in
// the low byte. One word, so that the mixer never sees half of one.
std::atomic<uint32_t> request{0};
uint32_t requests = 0;
std::atomic<bool> enabled{true};
bool offForRun = false;
std::atomic<int> volume{100};

// ---- the mixer's own ----
constexpr int Decks = 3; // the piece, the one it fades from, and one more fading
constexpr uint32_t BlockFrames = 64;
music::Deck decks[Decks];
const music::Score* playing = nullptr;
int deckRate = 0;
uint32_t seenRequest = 0;
int wanted = -1; // the score's index of the piece asked for last, -1 for none
bool wasEnabled = true;
float gain = 1; // the music volume, gliding
float block[2 * BlockFrames];
uint32_t blockAt = 0, blockLength = 0;

uint32_t Frames(uint32_t ms) {
    return uint32_t(uint64_t(ms) * uint64_t(deckRate) / 1000);
}

void FadeAll(uint32_t ms) {
    for (music::Deck& d : decks)
        if (music::DeckAudible(d)) music::FadeDeck(d, 0, Frames(ms));
}

// Crossfades to piece `p` of the score: the deck that plays it already comes
// back up, or a fresh one starts it from its beginning.
void SwitchTo(int p) {
    music::Deck* to = nullptr;
    for (music::Deck& d : decks)
        if (music::DeckAudible(d) && d.piece == &playing->pieces[size_t(p)]) to = &d;
    for (music::Deck& d : decks)
        if (&d != to && music::DeckAudible(d)) music::FadeDeck(d, 0, Frames(MusicCrossfadeMs));
    if (!to) {
        // A silent deck, or else the quietest.
        to = &decks[0];
        for (music::Deck& d : decks) {
            if (!music::DeckAudible(d)) {
                to = &d;
                break;
            }
            if (d.gain < to->gain) to = &d;
        }
        music::StartDeck(*to, *playing, size_t(p), deckRate, 0);
    }
    music::FadeDeck(*to, 1, Frames(MusicCrossfadeMs));
}

// The next block of music into `block`; false when none plays.
bool RenderBlock(int rate) {
    const music::Score* score = loaded.load(std::memory_order_acquire);
    if (!score) return false;
    if (score != playing || rate != deckRate) {
        for (music::Deck& d : decks)
            d = music::Deck{};
        playing = score;
        deckRate = rate;
        // What was asked for before goes on at this rate.
        if (wanted >= 0 && wasEnabled) SwitchTo(wanted);
    }
    bool before = false;
    for (const music::Deck& d : decks)
        before = before || music::DeckAudible(d);
    const uint32_t asked = request.load(std::memory_order_acquire);
    const bool on = enabled.load(std::memory_order_relaxed);
    if (asked != seenRequest) {
        seenRequest = asked;
        wanted = int(asked & 0xFF) - 1;
        if (on && wanted >= 0) SwitchTo(wanted);
        if (on && wanted < 0) FadeAll(MusicFadeOutMs);
    }
    if (on != wasEnabled) {
        wasEnabled = on;
        if (on && wanted >= 0) SwitchTo(wanted);
        if (!on) FadeAll(MusicSwitchOffMs);
    }
    bool any = false;
    for (const music::Deck& d : decks)
        any = any || music::DeckAudible(d);
    if (!any) return false;
    std::fill(std::begin(block), std::end(block), 0.0f);
    for (music::Deck& d : decks)
        if (music::DeckAudible(d)) music::RenderDeck(d, block, BlockFrames);
    // The music volume glides over the block; from silence it starts where it is.
    const float target = float(volume.load(std::memory_order_relaxed)) / 100.0f;
    if (!before) gain = target;
    const float step = (target - gain) / BlockFrames;
    for (uint32_t f = 0; f < BlockFrames; ++f) {
        gain = f + 1 == BlockFrames ? target : gain + step;
        block[2 * f] *= gain * 32767.0f;
        block[2 * f + 1] *= gain * 32767.0f;
    }
    blockAt = 0;
    blockLength = BlockFrames;
    return true;
}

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
    loaded.store(scores.back().get(), std::memory_order_release);
    return true;
}

void PlayMusic(MusicPiece piece) {
    if (piece < 0 || piece >= MusicPieceCount || pieceIndex[piece] < 0) return;
    ++requests;
    request.store((requests << 8) | uint32_t(pieceIndex[piece] + 1), std::memory_order_release);
}

void FadeOutMusic() {
    ++requests;
    request.store(requests << 8, std::memory_order_release);
}

void ApplyMusicSettings() {
    volume.store(std::clamp(settings.musicVolume, 0, 100), std::memory_order_relaxed);
    enabled.store(MusicOn(), std::memory_order_relaxed);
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

void MixMusicFrame(float* frame, int channels, int rate) {
    if (blockAt >= blockLength && !RenderBlock(rate)) return;
    const float left = block[2 * blockAt], right = block[2 * blockAt + 1];
    ++blockAt;
    if (channels == 1) {
        frame[0] += 0.5f * (left + right);
    } else {
        frame[0] += left;
        frame[1] += right;
    }
}

void ResetMusic() {
    loaded.store(nullptr);
    for (int& p : pieceIndex)
        p = -1;
    request.store(0);
    requests = 0;
    enabled.store(true);
    offForRun = false;
    volume.store(100);
    for (music::Deck& d : decks)
        d = music::Deck{};
    playing = nullptr;
    deckRate = 0;
    seenRequest = 0;
    wanted = -1;
    wasEnabled = true;
    gain = 1;
    blockAt = blockLength = 0;
}
