// The three pieces. Each is written bar by bar in 16ths (four rows a beat,
// sixteen a bar): the melody by hand, the harmony, bass and drums from the
// piece's chords and the rhythm each section gives them. Bars that come out
// alike (after moving them to a common pitch) share one pattern.
#include "tools/assets/Music.h"

#include <algorithm>
#include <deque>
#include <map>
#include <sstream>
#include <stdexcept>

namespace art {

namespace {

using music::Instrument;
using music::Note;

// ---- the instruments ----
enum Kit : uint8_t {
    // The values serve as indices into the vector that Instruments() returns and are stored as
    // each track's instrument number, so their order and the score's instrument list must stay in
    // step.
    LeadPulse,
    LeadSaw,
    Flute,
    Pad,
    Pluck,
    Bell,
    Bass,
    SubBass,
    Stab,
    Kick,
    Snare,
    ClosedHat,
    OpenHat,
    Crash,
    Tom,
    // Kept last so that it equals the number of instruments and sizes the vector. A new entry goes
    // above it and needs its own set call, or its slot stays default-made.
    KitCount
};

// Fills one slot per Kit value. The set lambda writes by index, so the blocks below may stand in
// any order.
std::vector<Instrument> Instruments() {
    std::vector<Instrument> all(KitCount);
    auto set = [&](Kit v, Instrument i) { all[v] = i; };
    Instrument i;

    // The one variable is reused for every instrument, so each block clears it first. Without the
    // reset a setting would carry over: the Flute, which sets no detune, would inherit the 9 of
    // the LeadSaw above it.
    i = {};
    i.wave = music::WavePulse, i.duty = 64;
    i.attackMs = 4, i.decayMs = 300, i.sustain = 170, i.releaseMs = 120;
    i.filter = music::FilterLow, i.cutoffHz = 3800, i.envelopeHz = 2500;
    i.vibratoCents = 18, i.vibratoTenthsHz = 55, i.vibratoDelayMs = 220;
    i.volume = 70, i.pan = 128, i.echo = 80;
    set(LeadPulse, i);

    i = {};
    i.wave = music::WaveSaw, i.detune = 9;
    i.attackMs = 6, i.decayMs = 400, i.sustain = 170, i.releaseMs = 160;
    i.filter = music::FilterLow, i.cutoffHz = 1800, i.envelopeHz = 2600;
    i.vibratoCents = 15, i.vibratoTenthsHz = 50, i.vibratoDelayMs = 260;
    i.volume = 160, i.pan = 128, i.echo = 90;
    set(LeadSaw, i);

    i = {};
    i.wave = music::WaveTriangle, i.noise = 6;
    i.attackMs = 30, i.decayMs = 500, i.sustain = 200, i.releaseMs = 260;
    i.filter = music::FilterLow, i.cutoffHz = 4500;
    i.vibratoCents = 22, i.vibratoTenthsHz = 48, i.vibratoDelayMs = 180;
    i.volume = 110, i.pan = 128, i.echo = 110;
    set(Flute, i);

    i = {};
    i.wave = music::WaveSaw, i.detune = 12;
    i.attackMs = 260, i.decayMs = 900, i.sustain = 190, i.releaseMs = 650;
    i.filter = music::FilterLow, i.cutoffHz = 1100, i.envelopeHz = 500;
    i.volume = 34, i.pan = 128, i.echo = 50;
    set(Pad, i);

    i = {};
    i.wave = music::WavePulse, i.duty = 128;
    i.attackMs = 1, i.decayMs = 190, i.sustain = 0, i.releaseMs = 80;
    i.filter = music::FilterLow, i.cutoffHz = 900, i.envelopeHz = 3200;
    i.volume = 54, i.pan = 170, i.echo = 120;
    set(Pluck, i);

    i = {};
    i.wave = music::WaveSine, i.detune = 4;
    i.attackMs = 1, i.decayMs = 700, i.sustain = 0, i.releaseMs = 300;
    i.volume = 140, i.pan = 90, i.echo = 130;
    set(Bell, i);

    i = {};
    i.wave = music::WaveSaw;
    i.attackMs = 2, i.decayMs = 170, i.sustain = 130, i.releaseMs = 50;
    i.filter = music::FilterLow, i.cutoffHz = 260, i.envelopeHz = 1500;
    i.volume = 105, i.pan = 128;
    set(Bass, i);

    i = {};
    i.wave = music::WaveTriangle;
    i.attackMs = 6, i.decayMs = 400, i.sustain = 190, i.releaseMs = 90;
    i.volume = 85, i.pan = 128;
    set(SubBass, i);

    i = {};
    i.wave = music::WaveSaw, i.detune = 10;
    i.attackMs = 2, i.decayMs = 160, i.sustain = 0, i.releaseMs = 70;
    i.filter = music::FilterLow, i.cutoffHz = 700, i.envelopeHz = 3000;
    i.volume = 106, i.pan = 150, i.echo = 90;
    set(Stab, i);

    i = {};
    i.wave = music::WaveSine, i.noise = 10;
    i.attackMs = 0, i.decayMs = 300, i.sustain = 0, i.releaseMs = 40;
    i.dropSemitones = 30, i.dropMs = 50;
    i.volume = 120, i.pan = 128;
    set(Kick, i);

    i = {};
    i.wave = music::WaveTriangle, i.noise = 175;
    i.attackMs = 0, i.decayMs = 170, i.sustain = 0, i.releaseMs = 40;
    i.dropSemitones = 7, i.dropMs = 25;
    i.filter = music::FilterLow, i.cutoffHz = 6500;
    i.volume = 255, i.pan = 120, i.echo = 20;
    set(Snare, i);

    i = {};
    i.wave = music::WaveNoise;
    i.attackMs = 0, i.decayMs = 45, i.sustain = 0, i.releaseMs = 20;
    i.filter = music::FilterHigh, i.cutoffHz = 7000;
    i.volume = 190, i.pan = 160;
    set(ClosedHat, i);

    i = {};
    i.wave = music::WaveNoise;
    i.attackMs = 0, i.decayMs = 280, i.sustain = 0, i.releaseMs = 60;
    i.filter = music::FilterHigh, i.cutoffHz = 6500;
    i.volume = 90, i.pan = 160;
    set(OpenHat, i);

    i = {};
    i.wave = music::WaveNoise;
    i.attackMs = 0, i.decayMs = 1500, i.sustain = 0, i.releaseMs = 200;
    i.filter = music::FilterHigh, i.cutoffHz = 4200;
    i.volume = 60, i.pan = 100, i.echo = 30;
    set(Crash, i);

    i = {};
    i.wave = music::WaveSine, i.noise = 12;
    i.attackMs = 0, i.decayMs = 260, i.sustain = 0, i.releaseMs = 40;
    i.dropSemitones = 12, i.dropMs = 90;
    i.volume = 150, i.pan = 110, i.echo = 40;
    set(Tom, i);
    return all;
}

// ---- notes by name ----
// "c4" is middle C (60); "f#5", "bb3".
int Pitch(const std::string& name) {
    // Semitones above C within one octave.
    static const std::map<char, int> letters = {{'c', 0}, {'d', 2}, {'e', 4}, {'f', 5},
                                                {'g', 7}, {'a', 9}, {'b', 11}};
    // A name needs at least a letter and an octave digit. The letter must be lower case, which is
    // why ChordOf lowers it before calling.
    if (name.size() < 2 || !letters.count(name[0])) throw std::logic_error("bad note " + name);
    int pitch = letters.at(name[0]);
    size_t at = 1;
    if (name[at] == '#') ++pitch, ++at;
    // Only a 'b' after the letter is a flat, so "b4" is plain B while "bb5" is B flat: 11 - 1 + 12
    // * 6 = 82. The length check leaves a 'b' with no octave behind it for stoi to reject.
    if (name[at] == 'b' && at + 1 < name.size()) --pitch, ++at;
    // Octave -1 starts at pitch 0, hence the + 1: "c4" gives 0 + 12 * 5 = 60. A missing or
    // unreadable octave makes stoi throw.
    return pitch + 12 * (std::stoi(name.substr(at)) + 1);
}

struct Chord {
    int root;               // pitch class, 0 = C
    std::vector<int> tones; // above the root, in semitones
};

// "Em", "C", "Bb", "F#m": major or minor triads.
Chord ChordOf(const std::string& name) {
    // Only a lower-case 'm' at the end marks a minor chord; any other name is read as major.
    const bool minor = name.size() > 1 && name.back() == 'm';
    const std::string root = name.substr(0, name.size() - (minor ? 1 : 0));
    Chord c;
    // Builds a note name in octave 0 so that Pitch can do the reading: "F#m" becomes "f#0", 18,
    // and so pitch class 6. Octave 0 begins at 12, so even a flattened C stays positive and the
    // remainder falls in 0..11.
    c.root = Pitch(std::string(1, char(std::tolower(root[0]))) + root.substr(1) + "0") % 12;
    c.tones = {0, minor ? 3 : 4, 7};
    return c;
}

// Splits the list at white space and returns the chords in order. The bar signs are there for the
// reader and are skipped, but each must stand apart from the names, or it would be read as part of
// one. The callers give every chord one bar.
std::vector<Chord> Chords(const std::string& list) {
    std::vector<Chord> out;
    std::istringstream in(list);
    for (std::string name; in >> name;)
        if (name != "|") out.push_back(ChordOf(name));
    return out;
}

// The chord's tones placed between `low` and low + 12.
std::vector<int> Voiced(const Chord& c, int low) {
    // Each tone is moved by octaves on its own, so the chord comes out in whichever inversion fits
    // the range, and neighbouring chords stay close together. Em from 55 gives 64, 55 and 59,
    // which sort to 55, 59, 64.
    std::vector<int> pitches;
    for (int t : c.tones) {
        int p = c.root + t;
        while (p < low)
            p += 12;
        // Root plus tone is at most 18, so this loop has work only when low is 6 or less.
        while (p >= low + 12)
            p -= 12;
        pitches.push_back(p);
    }
    // Arpeggio and Pack both lean on the rising order: the first adds an octave above tones[0],
    // the second takes the bar's first note as its reference pitch.
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

// The lowest pitch of the chord's root that is not under low. From 28, E gives 28 and D gives 38,
// so a bass line stays within the octave above low.
int RootIn(const Chord& c, int low) {
    int p = c.root;
    while (p < low)
        p += 12;
    return p;
}

// ---- a piece in the making: each track's notes, by row from the start ----
constexpr int RowsPerBar = 16;

struct Written {
    // The row counts 16ths from the start of the piece, not of the bar, and the length is in rows
    // too. Pack later cuts the row into a bar and a row within it.
    int row, pitch, length, velocity;
};

struct TrackDraft {
    uint8_t instrument;
    bool tonal; // its bars may share a pattern at different pitches
    // May be filled in any order, as Pack sorts by row before it cuts the notes into bars.
    std::vector<Written> notes;
    void Add(int row, int pitch, int length, int velocity) {
        // The clamp lets callers add accents or take off softening without minding the range, and
        // keeps the value fit for the byte that Pack stores it in.
        notes.push_back({row, pitch, length, std::clamp(velocity, 1, 127)});
    }
};

struct PieceDraft {
    music::Piece piece;
    // Pack walks exactly this many bars, so a note that starts in a later bar does not reach the
    // score.
    int bars;
    // The piece functions hold references to several tracks while they make further ones; growing
    // a vector could move the earlier tracks and leave those references dangling.
    std::deque<TrackDraft> tracks; // a deque: a track once made stays where it is
    // Finds the instrument's track or makes it. The tonal argument counts only on the call that
    // makes the track, and the order of those first calls becomes the order of the piece's tracks.
    TrackDraft& Track(Kit v, bool tonal = true) {
        for (TrackDraft& t : tracks)
            if (t.instrument == v) return t;
        tracks.push_back({uint8_t(v), tonal, {}});
        return tracks.back();
    }
};

// A melody from bar `bar` on: "e5:3 b4:1 r:4 ~:2 ..." (a note and its length
// in 16ths, r a rest, ~ lengthens the note before). Returns the bar after it;
// a melody that does not fill its bars whole is a mistake.
int Melody(TrackDraft& t, int bar, const std::string& text, int velocity) {
    int row = bar * RowsPerBar;
    std::string spaced;
    for (char ch : text)
        spaced += ch == '|' ? std::string(" | ") : std::string(1, ch);
    std::istringstream in(spaced);
    for (std::string token; in >> token;) {
        if (token == "|") {
            // Catches a bar that is too short or too long at its own bar line. Two whole bars
            // without a sign between them still pass, since only the remainder is looked at.
            if (row % RowsPerBar != 0) throw std::logic_error("a bar line inside a bar: " + text);
            continue;
        }
        const size_t colon = token.find(':');
        if (colon == std::string::npos) throw std::logic_error("bad melody token " + token);
        const std::string what = token.substr(0, colon);
        const int length = std::stoi(token.substr(colon + 1));
        if (what == "~") {
            // Lengthens the last note in the track without adding a new one, so a tie can cross a
            // bar line. The track must already hold a note, and a rest in between is not noticed.
            t.notes.back().length += length;
        } else if (what != "r") {
            // Notes on the beat a little stronger than those between.
            const int accent = row % 4 == 0 ? 8 : 0;
            // Row 0, 4, 8 and 12 of a bar are the beats, so a melody at velocity 92 plays 100
            // there and 92 elsewhere.
            t.Add(row, Pitch(what), length, velocity + accent);
        }
        row += length;
    }
    if (row % RowsPerBar != 0) throw std::logic_error("a melody ends inside a bar: " + text);
    // The rows are whole bars by now, so the division is exact: eight bars begun at bar 16 return
    // 24.
    return row / RowsPerBar;
}

// Chords held a bar each, `low` the bottom of their range.
void Pads(TrackDraft& t, int bar, const std::vector<Chord>& chords, int low, int velocity) {
    // Each chord tone is its own note, and all start on the bar's first row, so the chord is
    // struck afresh every bar even when it repeats.
    for (size_t i = 0; i < chords.size(); ++i)
        for (int p : Voiced(chords[i], low))
            t.Add((bar + int(i)) * RowsPerBar, p, RowsPerBar, velocity);
}

// The chord's tones up and down, a note every `every` rows.
void Arpeggio(TrackDraft& t, int bar, const std::vector<Chord>& chords, int low, int every,
              int velocity) {
    for (size_t i = 0; i < chords.size(); ++i) {
        std::vector<int> tones = Voiced(chords[i], low);
        // The lowest tone an octave up makes the fourth note that index 3 in the order below
        // needs. Em from 64 becomes 64, 67, 71, 76.
        tones.push_back(tones[0] + 12);
        const int order[] = {0, 1, 2, 3, 2, 1, 0, 1};
        // With every = 2 a bar holds 8 notes, one pass through the order; with every = 1 it holds
        // 16, two passes. Every second note is 10 softer.
        for (int k = 0; k * every < RowsPerBar; ++k)
            t.Add((bar + int(i)) * RowsPerBar + k * every, tones[size_t(order[k % 8])], every,
                  velocity - (k % 2) * 10);
    }
}

// The bass: for each chord, `figure` gives each note's row, its step above
// the root (12 the octave, 7 the fifth) and its length.
struct BassNote {
    int row, above, length, velocity;
};
void BassLine(TrackDraft& t, int bar, const std::vector<Chord>& chords, int low,
              const std::vector<BassNote>& figure) {
    for (size_t i = 0; i < chords.size(); ++i) {
        // The root is placed once per chord, and the figure's steps are added to it unfolded, so
        // an octave note may rise above low + 12. C from 28 has its root at 36 and its octave at
        // 48.
        const int root = RootIn(chords[i], low);
        for (const BassNote& n : figure)
            t.Add((bar + int(i)) * RowsPerBar + n.row, root + n.above, n.length, n.velocity);
    }
}

// One drum on the rows given, in each of `bars` bars.
void Hits(TrackDraft& t, int bar, int bars, const std::vector<int>& rows, int pitch, int velocity,
          int between = 0) {
    for (int b = bar; b < bar + bars; ++b)
        for (size_t k = 0; k < rows.size(); ++k)
            t.Add(b * RowsPerBar + rows[k], pitch, 1, velocity - (k % 2) * between);
}

// A snare roll through the bar's second half, growing louder.
void Fill(TrackDraft& snare, int bar, int from) {
    // The velocity climbs from 60 in even steps towards 120 without reaching it: from row 12 it
    // runs 60, 75, 90, 105. Since from is below 16 whenever the loop runs, the divisor is never
    // zero.
    for (int r = from; r < RowsPerBar; ++r)
        snare.Add(bar * RowsPerBar + r, 55, 1, 60 + (r - from) * 60 / (RowsPerBar - from));
}

// ---- the pieces ----
PieceDraft NewPiece(const char* name, const char* key, int beatsPerMinute, int bars, int level,
                    int echoRows, int echoFeedback) {
    PieceDraft d;
    d.piece.name = name;
    d.piece.key = key;
    d.piece.beatsPerMinute = uint16_t(beatsPerMinute);
    d.piece.level = uint16_t(level);
    d.piece.echoRows = uint8_t(echoRows);
    d.piece.echoFeedback = uint8_t(echoFeedback);
    d.bars = bars;
    return d;
}

// Play: E minor, 140 beats a minute, 32 bars (55 s): A, B, A with the saw
// lead and the drums in full, and a bridge that turns back to A.
PieceDraft Play() {
    // Its level sets it 10 dB under the kill sound at its loudest.
    PieceDraft d = NewPiece("play", "E minor", 140, 32, 1143, 3, 80);
    // Eight chords to a section, one for each bar. The melody, pads, arpeggio and bass of a
    // section all start at the same bar, so a changed chord list must keep its length to stay
    // aligned with them.
    const auto a = Chords("Em C D Bm | Em C Am B");
    const auto b = Chords("C D Em Em | C D B B");
    const auto c = Chords("Am Em Am B | C D Em B");
    const std::string melodyA = "e5:3 b4:1 e5:2 g5:2 f#5:2 e5:2 d5:2 e5:2 |"
                                "g5:3 e5:1 c5:2 e5:2 g5:4 a5:2 g5:2 |"
                                "f#5:3 d5:1 a4:2 d5:2 f#5:2 a5:2 f#5:2 d5:2 |"
                                "b4:4 d5:2 f#5:2 b5:6 a5:2 |"
                                "e5:3 b4:1 e5:2 g5:2 b5:2 a5:2 g5:2 f#5:2 |"
                                "e5:3 c5:1 e5:2 g5:2 c6:4 b5:2 a5:2 |"
                                "a5:2 g5:2 f#5:2 e5:2 c5:2 e5:2 a5:4 |"
                                "b5:6 a5:2 g5:2 f#5:2 d#5:4";
    const std::string melodyB = "g5:6 e5:2 c5:4 e5:4 |"
                                "f#5:6 d5:2 a4:4 d5:4 |"
                                "e5:4 g5:4 b5:4 a5:2 g5:2 |"
                                "b5:8 g5:4 e5:4 |"
                                "c6:6 b5:2 a5:2 g5:2 e5:4 |"
                                "d6:6 c6:2 b5:2 a5:2 f#5:4 |"
                                "d#5:4 f#5:4 b5:4 a5:4 |"
                                "f#5:8 d#5:4 b4:4";
    const std::string melodyC = "a4:4 c5:4 e5:4 a5:4 |"
                                "g5:6 f#5:2 e5:8 |"
                                "a4:4 c5:4 e5:4 g5:2 a5:2 |"
                                "b5:8 f#5:4 d#5:4 |"
                                "e5:2 g5:2 c6:4 b5:2 g5:2 e5:4 |"
                                "f#5:2 a5:2 d6:4 c6:2 a5:2 f#5:4 |"
                                "g5:2 f#5:2 e5:2 d5:2 e5:2 g5:2 b5:4 |"
                                "b5:4 a5:2 g5:2 f#5:4 d#5:4";
    TrackDraft& pulse = d.Track(LeadPulse);
    Melody(pulse, 0, melodyA, 92);
    Melody(pulse, 8, melodyB, 96);
    TrackDraft& saw = d.Track(LeadSaw);
    Melody(saw, 16, melodyA, 96);
    Melody(saw, 24, melodyC, 92);

    TrackDraft& pad = d.Track(Pad);
    Pads(pad, 0, a, 55, 80);
    Pads(pad, 8, b, 55, 90);
    Pads(pad, 16, a, 55, 90);
    Pads(pad, 24, c, 55, 84);

    TrackDraft& arp = d.Track(Pluck);
    // The arpeggio waits until bar 4, so it gets only the last four chords; starting from the
    // first would set it against the wrong harmony.
    Arpeggio(arp, 4, {a.begin() + 4, a.end()}, 64, 2, 80);
    Arpeggio(arp, 8, b, 64, 1, 84);
    Arpeggio(arp, 16, a, 64, 1, 84);
    Arpeggio(arp, 24, c, 64, 2, 84);

    // Eight notes of two rows fill the bar. Over E at 28 they run 28, 28, 40, 28, 28, 40, 28, 35.
    const std::vector<BassNote> drive = {{0, 0, 2, 110}, {2, 0, 2, 84},  {4, 12, 2, 96},
                                         {6, 0, 2, 84},  {8, 0, 2, 104}, {10, 12, 2, 92},
                                         {12, 0, 2, 96}, {14, 7, 2, 88}};
    const std::vector<BassNote> halves = {
        {0, 0, 6, 110}, {6, 0, 2, 84}, {8, 7, 6, 100}, {14, 12, 2, 90}};
    TrackDraft& bass = d.Track(Bass);
    BassLine(bass, 0, a, 28, drive);
    BassLine(bass, 8, b, 28, drive);
    BassLine(bass, 16, a, 28, drive);
    BassLine(bass, 24, c, 28, halves);

    // The drum tracks are made with tonal false, so Pack keeps their pitches as written and leaves
    // their steps untransposed.
    TrackDraft& kick = d.Track(Kick, false);
    TrackDraft& snare = d.Track(Snare, false);
    TrackDraft& hat = d.Track(ClosedHat, false);
    TrackDraft& open = d.Track(OpenHat, false);
    TrackDraft& crash = d.Track(Crash, false);
    for (int bar = 0; bar < 32; ++bar) {
        const bool bridge = bar >= 24;
        // Every section is eight bars long, so bars 7, 15, 23 and 31 close one and carry the fill,
        // while the crash below marks the bar after.
        const bool last = bar % 8 == 7;
        Hits(kick, bar, 1, bridge ? std::vector<int>{0, 10} : std::vector<int>{0, 6, 8}, 28, 118);
        Hits(snare, bar, 1, bridge ? std::vector<int>{8} : std::vector<int>{4, 12}, 55, 104);
        if (last) Fill(snare, bar, bridge ? 10 : 12);
        if (bar >= 8 && bar < 24)
            Hits(hat, bar, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 60, 88, 30);
        else
            Hits(hat, bar, 1, {0, 2, 4, 6, 8, 10, 12, 14}, 60, 90, 26);
        if (bar >= 16 && !last) Hits(open, bar, 1, {14}, 60, 80);
        if (bar % 8 == 0) crash.Add(bar * RowsPerBar, 60, 1, 100);
    }
    return d;
}

// The title, help and table: D minor, 108 beats a minute, 24 bars (53 s):
// A with the bells and the drums coming in, B higher, A again in full.
PieceDraft Title() {
    // Its level sets it 10 dB under the kill sound at its loudest.
    PieceDraft d = NewPiece("title", "D minor", 108, 24, 1266, 3, 110);
    const auto a = Chords("Dm Bb F C | Dm Bb Gm A");
    const auto b = Chords("Bb C Dm Dm | Gm Bb A A");
    const std::string melodyA = "d5:6 e5:2 f5:4 a5:4 |"
                                "g5:6 f5:2 d5:8 |"
                                "c5:4 f5:4 a5:4 c6:4 |"
                                "e5:8 g5:4 e5:4 |"
                                "d5:6 e5:2 f5:4 a5:4 |"
                                "bb5:6 a5:2 g5:4 f5:4 |"
                                "g5:4 bb5:4 d6:4 c6:2 bb5:2 |";
    const std::string melodyB = "d6:8 c6:4 bb5:4 |"
                                "c6:8 bb5:4 g5:4 |"
                                "a5:12 f5:4 |"
                                "d5:12 r:4 |"
                                "bb5:8 a5:4 g5:4 |"
                                "f5:8 d5:4 f5:4 |"
                                "e5:8 c#5:4 e5:4 |"
                                "a5:12 r:4";
    TrackDraft& flute = d.Track(Flute);
    // melodyA holds only seven bars here, and each use adds its own eighth. Without that ending
    // the section would be a bar short, with no melody over its last chord.
    Melody(flute, 0, melodyA + "a5:8 c#5:4 e5:4", 84);
    Melody(flute, 8, melodyB, 88);
    Melody(flute, 16, melodyA + "a5:4 g5:4 e5:4 c#5:4", 90);

    TrackDraft& pad = d.Track(Pad);
    Pads(pad, 0, a, 50, 96);
    Pads(pad, 8, b, 50, 100);
    Pads(pad, 16, a, 50, 100);

    TrackDraft& bell = d.Track(Bell);
    Arpeggio(bell, 0, a, 62, 2, 70);
    Arpeggio(bell, 8, b, 62, 2, 76);
    Arpeggio(bell, 16, a, 62, 2, 80);

    // Rows 8 and 9 are left without a note, a short breath before the octave at row 10.
    const std::vector<BassNote> slow = {{0, 0, 8, 110}, {10, 12, 2, 80}, {12, 0, 4, 96}};
    TrackDraft& bass = d.Track(SubBass);
    BassLine(bass, 0, a, 38, slow);
    BassLine(bass, 8, b, 38, slow);
    BassLine(bass, 16, a, 38, slow);

    TrackDraft& kick = d.Track(Kick, false);
    TrackDraft& snare = d.Track(Snare, false);
    TrackDraft& hat = d.Track(ClosedHat, false);
    TrackDraft& open = d.Track(OpenHat, false);
    TrackDraft& crash = d.Track(Crash, false);
    // The drums enter in steps: kick and hat from bar 4, snare and crash from bar 8, open hat from
    // bar 16. Bar 7 also counts as a last bar, so the fill needs its own test for bar 8.
    for (int bar = 4; bar < 24; ++bar) {
        const bool last = bar % 8 == 7;
        Hits(kick, bar, 1, bar < 8 ? std::vector<int>{0, 8} : std::vector<int>{0, 10}, 28, 100);
        Hits(hat, bar, 1, {0, 2, 4, 6, 8, 10, 12, 14}, 60, 70, 24);
        if (bar >= 8) Hits(snare, bar, 1, {8}, 55, 84);
        if (bar >= 8 && last) Fill(snare, bar, 12);
        if (bar >= 16 && !last) Hits(open, bar, 1, {14}, 60, 64);
        if (bar % 8 == 0) crash.Add(bar * RowsPerBar, 60, 1, 80);
    }
    return d;
}

// The meteor shower: C minor, 150 beats a minute, 32 bars (51 s): A twice
// over a galloping bass, B twice on the subdominant side, turning on G.
PieceDraft Meteor() {
    // Its level sets it 10 dB under the kill sound at its loudest.
    PieceDraft d = NewPiece("meteor", "C minor", 150, 32, 1155, 2, 70);
    const auto a = Chords("Cm Cm Ab Bb | Cm Cm Ab G");
    const auto b = Chords("Fm Ab Eb G | Fm Ab G G");
    const std::string melodyA = "c5:2 eb5:2 g5:2 c6:2 b5:2 g5:2 eb5:2 d5:2 |"
                                "c5:4 r:2 g4:2 c5:2 d5:2 eb5:4 |"
                                "ab5:2 g5:2 f5:2 eb5:2 c5:4 eb5:4 |"
                                "d5:2 f5:2 bb5:4 ab5:2 g5:2 f5:4 |"
                                "eb5:2 g5:2 c6:4 b5:2 c6:2 d6:4 |"
                                "eb6:6 d6:2 c6:4 g5:4 |"
                                "ab5:4 c6:4 eb6:2 d6:2 c6:4 |"
                                "b5:4 d6:4 g6:4 f6:2 d6:2";
    const std::string melodyB = "f5:6 ab5:2 c6:8 |"
                                "eb6:6 c6:2 ab5:8 |"
                                "g5:6 bb5:2 eb6:8 |"
                                "d6:4 b5:4 g5:4 f5:4 |"
                                "f5:2 g5:2 ab5:2 c6:2 f6:4 eb6:4 |"
                                "c6:2 eb6:2 ab6:4 g6:2 f6:2 eb6:4 |"
                                "d6:4 g6:4 f6:2 eb6:2 d6:4 |"
                                "b5:8 g5:8";
    TrackDraft& lead = d.Track(LeadSaw);
    Melody(lead, 0, melodyA, 92);
    Melody(lead, 8, melodyA, 100);
    Melody(lead, 16, melodyB, 96);
    Melody(lead, 24, melodyB, 104);

    TrackDraft& stab = d.Track(Stab);
    // The four parts are the eight-bar sections, a for the first two and b for the others,
    // matching the melody and the bass. The stabs fall on rows 2, 6, 10 and 14, halfway between
    // the beats.
    for (int part = 0; part < 4; ++part) {
        const auto& chords = part < 2 ? a : b;
        for (size_t i = 0; i < chords.size(); ++i)
            for (int row : {2, 6, 10, 14})
                for (int p : Voiced(chords[i], 60))
                    stab.Add((part * 8 + int(i)) * RowsPerBar + row, p, 1, 86);
    }
    TrackDraft& pad = d.Track(Pad);
    Pads(pad, 16, b, 48, 90);
    Pads(pad, 24, b, 48, 96);

    const std::vector<BassNote> gallop = {
        {0, 0, 1, 118},  {1, 0, 1, 80},  {2, 12, 1, 96},  {3, 0, 1, 80},
        {4, 0, 1, 110},  {5, 0, 1, 80},  {6, 12, 1, 96},  {7, 0, 1, 80},
        {8, 0, 1, 112},  {9, 0, 1, 80},  {10, 12, 1, 96}, {11, 0, 1, 80},
        {12, 0, 1, 110}, {13, 7, 1, 84}, {14, 12, 1, 96}, {15, 7, 1, 84}};
    TrackDraft& bass = d.Track(Bass);
    BassLine(bass, 0, a, 28, gallop);
    BassLine(bass, 8, a, 28, gallop);
    BassLine(bass, 16, b, 28, gallop);
    BassLine(bass, 24, b, 28, gallop);

    TrackDraft& kick = d.Track(Kick, false);
    TrackDraft& snare = d.Track(Snare, false);
    TrackDraft& hat = d.Track(ClosedHat, false);
    TrackDraft& tom = d.Track(Tom, false);
    TrackDraft& crash = d.Track(Crash, false);
    for (int bar = 0; bar < 32; ++bar) {
        const bool last = bar % 8 == 7;
        Hits(kick, bar, 1, {0, 4, 8, 12}, 28, 116);
        // In a section's last bar the snare leaves out row 12, as the toms take rows 8 to 15
        // there.
        Hits(snare, bar, 1, last ? std::vector<int>{4} : std::vector<int>{4, 12}, 55, 100);
        Hits(hat, bar, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 60, 84, 30);
        if (last) {
            // Toms falling through the bar's second half.
            const int toms[] = {52, 50, 47, 45, 43, 40, 38, 36};
            // One tom on each row from 8 to 15, going down from 52 to 36 while the velocity rises
            // from 90 to 111.
            for (int k = 0; k < 8; ++k)
                tom.Add(bar * RowsPerBar + 8 + k, toms[k], 1, 90 + k * 3);
        }
        if (bar % 8 == 0) crash.Add(bar * RowsPerBar, 60, 1, 96);
    }
    return d;
}

// ---- packing the drafts into the score ----
bool SameNotes(const music::Pattern& a, const music::Pattern& b) {
    // Notes are compared place by place, so two patterns match only if their notes also stand in
    // the same order; the sort in Pack provides that.
    if (a.rows != b.rows || a.notes.size() != b.notes.size()) return false;
    for (size_t i = 0; i < a.notes.size(); ++i) {
        const Note &x = a.notes[i], &y = b.notes[i];
        if (x.row != y.row || x.pitch != y.pitch || x.length != y.length ||
            x.velocity != y.velocity)
            return false;
    }
    return true;
}

// Turns each track into one step per bar, each step naming a pattern in the score's common list.
// The instrument numbers and pattern indices refer to this same score, so a packed piece cannot be
// moved to another on its own.
void Pack(PieceDraft& draft, music::Score& score) {
    music::Piece& piece = draft.piece;
    piece.rowsPerBeat = 4;
    piece.rowsPerStep = RowsPerBar;
    piece.steps = uint16_t(draft.bars);
    for (TrackDraft& t : draft.tracks) {
        music::Track track;
        track.instrument = t.instrument;
        // Being stable, the sort keeps notes on the same row as they were added, so a chord's
        // tones stay low to high and equal bars compare as equal.
        std::stable_sort(t.notes.begin(), t.notes.end(),
                         [](const Written& x, const Written& y) { return x.row < y.row; });
        // A note belongs to the bar in which it starts, and its length is kept whole even where it
        // runs past the bar's end.
        for (int bar = 0; bar < draft.bars; ++bar) {
            music::Pattern p;
            p.rows = RowsPerBar;
            for (const Written& w : t.notes)
                if (w.row / RowsPerBar == bar)
                    p.notes.push_back({uint8_t(w.row % RowsPerBar), uint8_t(w.pitch),
                                       uint8_t(std::min(w.length, 255)), uint8_t(w.velocity)});
            music::Step step;
            // A silent bar still needs a step, or the track's later bars would move forward. The
            // step keeps its defaults and adds no pattern.
            if (p.notes.empty()) {
                track.steps.push_back(step);
                continue;
            }
            // A tonal bar is kept from its first note's pitch, moved to middle C.
            if (t.tonal) {
                // Pads at 80 from 55 show the gain: Am is 57, 60, 64 and Bm is 59, 62, 66. Moved
                // by -3 and -1, both become 60, 63, 67 and share one pattern.
                step.transpose = int8_t(int(p.notes[0].pitch) - 60);
                for (Note& n : p.notes)
                    n.pitch = uint8_t(int(n.pitch) - step.transpose);
            }
            size_t found = 0;
            // The search covers the whole score, so a bar can also share a pattern with another
            // track or an earlier piece. Lengths and velocities must agree as well, so a louder
            // repeat gets its own.
            while (found < score.patterns.size() && !SameNotes(score.patterns[found], p))
                ++found;
            if (found == score.patterns.size()) score.patterns.push_back(p);
            step.pattern = uint16_t(found);
            track.steps.push_back(step);
        }
        piece.tracks.push_back(std::move(track));
    }
    score.pieces.push_back(piece);
}

} // namespace

music::Score ComposeMusic() {
    music::Score score;
    // Pack stores Kit values as instrument numbers, so this list must go in whole and in Kit
    // order.
    score.instruments = Instruments();
    // The order here is the order of score.pieces. Each draft is copied out of the list because
    // Pack sorts its notes and fills in its piece, which the list's constant elements would not
    // allow.
    for (PieceDraft draft : {Title(), Play(), Meteor()})
        Pack(draft, score);
    return score;
}

} // namespace art
