// The game's synthesizer: one piece of the score played from its start at a
// device's rate, note by note, on oscillators, envelopes, filters and an
// echo, looping at its end with the notes that ring over the loop carried
// into its start. The same code sounds the music in every host and in the
// asset generator's renders; it uses only plain arithmetic (no library
// functions in the sound's path), so it gives the same samples wherever it
// is built.
#pragma once

#include "platform/MusicScore.h"

#include <cstdint>
#include <vector>

namespace music {

// 2 to the power x, and the sine of a whole turn times `turns` (0 <= turns < 1),
// from plain arithmetic.
double Exp2(double x);
float Sine(float turns);

struct Voice {
    bool active = false;
    bool released = false;
    const Instrument* instrument = nullptr;
    uint32_t age = 0;        // frames since the note began
    uint32_t framesLeft = 0; // until the note ends and its release begins
    float phase = 0, phase2 = 0;
    float step = 0, step2 = 0; // of a turn, per frame
    float baseStep = 0;        // at the note's own pitch
    float detuneRatio = 1;
    float drop = 0;       // semitones still above the pitch
    float dropFactor = 1; // what is left of the drop after each control block
    float vibratoPhase = 0, vibratoStep = 0, vibratoDepth = 0;
    float level = 0; // the envelope, 0..1
    int stage = 0;   // 0 attack, 1 decay and sustain, 2 release
    float attackStep = 1, decayFactor = 0, sustain = 1, releaseFactor = 0;
    float velocity = 1;
    float filterA = 1, low1 = 0, low2 = 0;
    float left = 0, right = 0, echo = 0; // gains: dry to each side, to the echo
    uint32_t track = 0;
    uint32_t noise = 1; // its own noise, so that voices may be rendered one after another
};

constexpr uint32_t NoiseSeed = 0x9E3779B9u;

struct Deck {
    const Score* score = nullptr;
    const Piece* piece = nullptr;
    int rate = 44100;
    double framesPerRow = 1;
    double rowClock = 0; // frames until the next row starts
    uint32_t step = 0, row = 0;
    std::vector<Voice> voices;
    std::vector<float> echoLeft, echoRight;
    size_t echoAt = 0, echoFrames = 1;
    float echoFeedback = 0;
    float level = 1; // the piece's own gain
    float gain = 0, gainTarget = 0, gainStep = 0;
    uint32_t noise = NoiseSeed; // the notes' noise comes from here, the same every time round
    uint64_t framesPlayed = 0;
    uint32_t loops = 0; // times it has gone back to its start
};

// Voices each track may sound at once (its chords and the tails of its notes).
constexpr int VoicesPerTrack = 8;

// `deck` plays piece `piece` of `score` (which must outlive it) from its start
// at `rate` frames a second, at gain `gain`.
void StartDeck(Deck& deck, const Score& score, size_t piece, int rate, float gain = 1);
// Moves the deck's gain to `target` over `frames` frames.
void FadeDeck(Deck& deck, float target, uint32_t frames);
// True while it still sounds or is to sound: not faded out to nothing.
bool DeckAudible(const Deck& deck);
// Adds `frames` stereo frames (left, right; full scale 1) to `out`.
void RenderDeck(Deck& deck, float* out, uint32_t frames);

// The first `frames` frames of a piece played from its start, interleaved stereo.
std::vector<float> RenderPiece(const Score& score, size_t piece, int rate, uint64_t frames);

} // namespace music
