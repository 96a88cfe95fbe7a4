/*
 * Turns a score into the bytes of its stored form and back, and works out how long a piece lasts.
 * EncodeScore and DecodeScore walk instruments, patterns and pieces in the same order, so a change
 * to one needs the same change in the other; an instrument's fields share one list. Decoding
 * relies on that order, as tracks are checked against the instruments and patterns already read. A
 * short read sets a flag that stops the loops, and any failure leaves the score empty.
 */
#include "platform/MusicScore.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace music {

namespace {

constexpr uint8_t Magic[4] = {'Z', 'V', 'M', 'U'};
constexpr uint8_t Version = 1;

struct Writer {
    std::vector<uint8_t> out;
    void U8(uint32_t v) { out.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8(v >> 8);
    }
    // The length has one byte, so a longer text is cut to its first 255 bytes.
    void Text(const std::string& s) {
        U8(uint32_t(std::min<size_t>(s.size(), 255)));
        out.insert(out.end(), s.begin(),
                   s.begin() + std::ptrdiff_t(std::min<size_t>(s.size(), 255)));
    }
};

// Reads forward between two pointers. Reading past the end yields 0 or an empty string and clears
// ok, which is not set again, so a caller may read several values and check once afterwards.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;
    uint32_t U8() {
        if (at >= end) {
            ok = false;
            return 0;
        }
        return *at++;
    }
    uint32_t U16() {
        // The low byte is read in its own statement because the operands of | have no fixed order
        // of evaluation. The bytes 0x34 0x12 give 0x1234.
        const uint32_t low = U8();
        return low | U8() << 8;
    }
    std::string Text() {
        const uint32_t n = U8();
        // Compares with the bytes left rather than forming at + n, which could point beyond the
        // buffer.
        if (size_t(end - at) < n) {
            ok = false;
            return "";
        }
        std::string s(reinterpret_cast<const char*>(at), n);
        at += n;
        return s;
    }
};

// The fields of an instrument in their stored order, for either direction.
template <typename Visit> void Fields(Instrument& i, Visit&& visit) {
    // The number is the field's size in the file and has to match its type: the writer would drop
    // the high byte of a 16-bit field visited with 1. The sizes add up to InstrumentBytes, 26.
    visit(i.wave, 1);
    visit(i.duty, 1);
    visit(i.detune, 1);
    visit(i.noise, 1);
    visit(i.attackMs, 2);
    visit(i.decayMs, 2);
    visit(i.sustain, 1);
    visit(i.releaseMs, 2);
    visit(i.filter, 1);
    visit(i.cutoffHz, 2);
    visit(i.envelopeHz, 2);
    visit(i.dropSemitones, 1);
    visit(i.dropMs, 2);
    visit(i.vibratoCents, 1);
    visit(i.vibratoTenthsHz, 1);
    visit(i.vibratoDelayMs, 2);
    visit(i.volume, 1);
    visit(i.pan, 1);
    visit(i.echo, 1);
}

// Clears the score, so that a half-read one does not reach the caller, and returns false so that a
// check can fail in one statement.
bool Fail(std::string& why, const std::string& what, Score& score) {
    why = what;
    score = Score{};
    return false;
}

} // namespace

// The score has to fit the stored fields: counts of instruments, notes, pieces and tracks up to
// 255, patterns up to 65535. Larger counts would lose their high bits, and the entries written
// after them would no longer match.
std::vector<uint8_t> EncodeScore(const Score& score) {
    Writer w;
    for (uint8_t m : Magic)
        w.U8(m);
    w.U8(Version);
    w.U8(uint32_t(score.instruments.size()));
    // A copy, because Fields takes a reference it may write through, which decoding needs.
    for (Instrument i : score.instruments)
        Fields(i, [&](auto& field, int bytes) {
            if (bytes == 1)
                w.U8(field);
            else
                w.U16(field);
        });
    w.U16(uint32_t(score.patterns.size()));
    for (const Pattern& p : score.patterns) {
        w.U8(p.rows);
        w.U8(uint32_t(p.notes.size()));
        for (const Note& n : p.notes) {
            w.U8(n.row);
            w.U8(n.pitch);
            w.U8(n.length);
            w.U8(n.velocity);
        }
    }
    w.U8(uint32_t(score.pieces.size()));
    for (const Piece& p : score.pieces) {
        w.Text(p.name);
        w.Text(p.key);
        w.U16(p.beatsPerMinute);
        w.U8(p.rowsPerBeat);
        w.U8(p.rowsPerStep);
        w.U8(p.echoRows);
        w.U8(p.echoFeedback);
        w.U16(p.level);
        w.U16(p.steps);
        w.U8(uint32_t(p.tracks.size()));
        for (const Track& t : p.tracks) {
            w.U8(t.instrument);
            for (uint32_t s = 0; s < p.steps; ++s) {
                // The file holds exactly p.steps steps per track, with no count of their own. A
                // shorter track is filled up with empty steps, and steps beyond that number are
                // left out.
                const Step step = s < t.steps.size() ? t.steps[s] : Step{};
                w.U16(step.pattern);
                // A negative transposition is stored as its two's complement byte, -1 as 0xFF;
                // decoding casts it back through int8_t.
                w.U8(uint8_t(step.transpose));
            }
        }
    }
    return w.out;
}

bool DecodeScore(const uint8_t* bytes, size_t size, Score& score, std::string& why) {
    score = Score{};
    Reader r{bytes, bytes + size};
    // Empty input fails here too, since the 0 read past the end matches no letter.
    for (uint8_t m : Magic)
        if (r.U8() != m) return Fail(why, "not a score", score);
    if (r.U8() != Version) return Fail(why, "a score of another version", score);
    const uint32_t instruments = r.U8();
    // Testing r.ok in each loop stops at the first short read, however large the stored count is.
    for (uint32_t k = 0; k < instruments && r.ok; ++k) {
        Instrument i;
        Fields(i, [&](auto& field, int bytes) {
            field = static_cast<std::remove_reference_t<decltype(field)>>(bytes == 1 ? r.U8()
                                                                                     : r.U16());
        });
        // These bytes were cast to kinds unchecked, so values from the enum's count up are refused
        // before the instrument is kept.
        if (i.wave >= WaveCount || i.filter >= FilterCount)
            return Fail(why, "an instrument of an unknown kind", score);
        score.instruments.push_back(i);
    }
    const uint32_t patterns = r.U16();
    for (uint32_t k = 0; k < patterns && r.ok; ++k) {
        Pattern p;
        p.rows = uint8_t(r.U8());
        const uint32_t notes = r.U8();
        for (uint32_t n = 0; n < notes && r.ok; ++n) {
            Note note;
            note.row = uint8_t(r.U8());
            note.pitch = uint8_t(r.U8());
            note.length = uint8_t(r.U8());
            note.velocity = uint8_t(r.U8());
            // Rows count from 0, so a pattern of 16 rows takes rows 0 to 15 and one of 0 rows can
            // hold no note. A note may sound past the pattern's end, so its length is only checked
            // for zero.
            if (note.row >= p.rows || note.pitch > 127 || note.length == 0)
                return Fail(why, "a note outside its pattern", score);
            // Equal rows pass, so notes can start together as a chord.
            if (!p.notes.empty() && note.row < p.notes.back().row)
                return Fail(why, "a pattern's notes out of order", score);
            p.notes.push_back(note);
        }
        score.patterns.push_back(std::move(p));
    }
    const uint32_t pieces = r.U8();
    for (uint32_t k = 0; k < pieces && r.ok; ++k) {
        Piece p;
        p.name = r.Text();
        p.key = r.Text();
        p.beatsPerMinute = uint16_t(r.U16());
        p.rowsPerBeat = uint8_t(r.U8());
        p.rowsPerStep = uint8_t(r.U8());
        p.echoRows = uint8_t(r.U8());
        p.echoFeedback = uint8_t(r.U8());
        p.level = uint16_t(r.U16());
        p.steps = uint16_t(r.U16());
        // The zero checks also protect PieceSeconds, which divides by the tempo times the rows per
        // beat.
        if (p.beatsPerMinute < 20 || p.beatsPerMinute > 400 || p.rowsPerBeat == 0 ||
            p.rowsPerStep == 0 || p.steps == 0)
            return Fail(why, "a piece without a tempo or a length", score);
        const uint32_t tracks = r.U8();
        for (uint32_t t = 0; t < tracks && r.ok; ++t) {
            Track track;
            track.instrument = uint8_t(r.U8());
            if (track.instrument >= score.instruments.size())
                return Fail(why, "a track of an instrument the score lacks", score);
            for (uint32_t s = 0; s < p.steps && r.ok; ++s) {
                Step step;
                step.pattern = uint16_t(r.U16());
                step.transpose = int8_t(uint8_t(r.U8()));
                // NoPattern marks a silent step and is exempt from the range check.
                if (step.pattern != NoPattern && step.pattern >= score.patterns.size())
                    return Fail(why, "a step of a pattern the score lacks", score);
                track.steps.push_back(step);
            }
            p.tracks.push_back(std::move(track));
        }
        score.pieces.push_back(std::move(p));
    }
    // Loops cut short by a missing byte end up here, so this has to come before success is
    // reported.
    if (!r.ok) return Fail(why, "the score ends early", score);
    if (r.at != r.end) return Fail(why, "bytes after the score", score);
    return true;
}

double PieceSeconds(const Piece& piece) {
    // For 16 steps of 16 rows this is 256 rows; at 120 beats a minute and 4 rows a beat, 480 rows
    // a minute, the piece lasts 32 seconds.
    const double rows = double(piece.steps) * piece.rowsPerStep;
    return rows * 60.0 / (double(piece.beatsPerMinute) * piece.rowsPerBeat);
}

} // namespace music
