// The music as data: instruments, patterns of notes, and pieces that lay the
// patterns out track by track, bar by bar, at a tempo. The asset generator
// composes it into data.lib's "music.dat"; the synthesizer plays it.
//
// The entry, little-endian throughout:
//   "ZVMU", version (1 byte)
//   instruments: count (1), then each InstrumentBytes bytes in the order of
//     the fields of Instrument below
//   patterns: count (2), then each: rows (1), notes (1), and per note
//     row, pitch, length in rows, velocity (1 each)
//   pieces: count (1), then each: name and key (a length byte, then the
//     letters), beats a minute (2), rows a beat (1), rows a step (1),
//     echo rows (1), echo feedback (1), level (2), steps (2), tracks (1),
//     and per track its instrument (1) and per step a pattern (2, 0xFFFF for
//     none) and a transposition in semitones (1, signed)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace music {

enum Wave : uint8_t { WavePulse, WaveSaw, WaveTriangle, WaveSine, WaveNoise, WaveCount };
enum Filter : uint8_t { FilterNone, FilterLow, FilterHigh, FilterBand, FilterCount };

struct Instrument {
    uint8_t wave = WavePulse;
    uint8_t duty = 128;       // a pulse's high part, of 256
    uint8_t detune = 0;       // a second oscillator this many cents up (0: none)
    uint8_t noise = 0;        // noise mixed into the tone, of 255
    uint16_t attackMs = 2;    // to full level
    uint16_t decayMs = 200;   // down towards the sustain level
    uint8_t sustain = 255;    // of 255
    uint16_t releaseMs = 100; // after the note ends
    uint8_t filter = FilterNone;
    uint16_t cutoffHz = 0;     // the filter's corner
    uint16_t envelopeHz = 0;   // added to the corner at full level
    uint8_t dropSemitones = 0; // a note starts this much higher...
    uint16_t dropMs = 0;       // ...and falls to its pitch in about this time
    uint8_t vibratoCents = 0;  // depth
    uint8_t vibratoTenthsHz = 0;
    uint16_t vibratoDelayMs = 0; // before the vibrato comes in
    uint8_t volume = 128;        // of 255
    uint8_t pan = 128;           // 0 left, 128 centre, 255 right
    uint8_t echo = 0;            // the share sent to the echo, of 255
};
constexpr size_t InstrumentBytes = 26;

struct Note {
    uint8_t row = 0;    // from the pattern's start
    uint8_t pitch = 60; // MIDI note number, 69 = A 440 Hz
    uint8_t length = 1; // in rows; it may run on past the pattern's end
    uint8_t velocity = 100;
};

struct Pattern {
    uint8_t rows = 16;
    std::vector<Note> notes; // by row
};

constexpr uint16_t NoPattern = 0xFFFF;

struct Step {
    uint16_t pattern = NoPattern;
    int8_t transpose = 0;
};

struct Track {
    uint8_t instrument = 0;
    std::vector<Step> steps; // one per step of the piece
};

struct Piece {
    std::string name;
    std::string key; // "E minor"
    uint16_t beatsPerMinute = 120;
    uint8_t rowsPerBeat = 4;
    uint8_t rowsPerStep = 16;
    uint8_t echoRows = 3;      // the echo's delay
    uint8_t echoFeedback = 90; // of 255
    uint16_t level = 4096;     // the whole piece's gain, of 4096
    uint16_t steps = 0;        // before it loops
    std::vector<Track> tracks;
};

struct Score {
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<Piece> pieces;
};

std::vector<uint8_t> EncodeScore(const Score& score);
// False with `why` for bytes that are not a whole, consistent score (every
// instrument, pattern and length in range); `score` is then left empty.
bool DecodeScore(const uint8_t* bytes, size_t size, Score& score, std::string& why);

// A piece's length before it loops, in seconds.
double PieceSeconds(const Piece& piece);

} // namespace music
