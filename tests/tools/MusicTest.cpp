// The composed music, as the game's synthesizer plays it: three pieces by
// name and key, each long enough and with its parts (a melody, harmony, a
// bass, drums) and more than one section, play's tempo, a level well under
// the kill sound's, and loops that join sample for sample.
#include "tools/assets/Music.h"
#include "platform/MusicSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

double Db(double v) {
    return 20 * std::log10(std::max(v, 1e-9));
}

// What a track plays, from its notes and its instrument.
struct Roles {
    bool melody = false, harmony = false, bass = false, drums = false;
};
Roles RolesOf(const music::Score& score, const music::Piece& piece) {
    Roles r;
    for (const music::Track& t : piece.tracks) {
        const music::Instrument& ins = score.instruments[t.instrument];
        if (ins.wave == music::WaveNoise || ins.dropSemitones >= 7) {
            r.drums = true;
            continue;
        }
        int lowest = 127, highest = 0;
        bool chords = false;
        for (const music::Step& s : t.steps) {
            if (s.pattern == music::NoPattern) continue;
            const music::Pattern& p = score.patterns[s.pattern];
            for (size_t i = 0; i < p.notes.size(); ++i) {
                const int pitch = p.notes[i].pitch + s.transpose;
                lowest = std::min(lowest, pitch);
                highest = std::max(highest, pitch);
                if (i > 0 && p.notes[i].row == p.notes[i - 1].row) chords = true;
            }
        }
        r.bass = r.bass || (!chords && lowest < 45);
        r.harmony = r.harmony || chords;
        r.melody = r.melody || (!chords && lowest >= 55 && highest >= 72);
    }
    return r;
}

TEST(Music, ThreePiecesEachWithItsPartsSectionsKeyAndTempo) {
    const music::Score score = art::ComposeMusic();
    ASSERT_EQ(score.pieces.size(), 3u);
    std::set<std::string> names;
    for (const music::Piece& p : score.pieces) {
        SCOPED_TRACE(p.name);
        names.insert(p.name);
        EXPECT_FALSE(p.key.empty());
        EXPECT_GE(music::PieceSeconds(p), 45.0);
        const Roles r = RolesOf(score, p);
        EXPECT_TRUE(r.melody && r.harmony && r.bass && r.drums);
        // More than one section: the bars of the lead tracks are not one
        // eight-bar phrase over and over.
        std::set<std::vector<uint16_t>> phrases;
        for (uint16_t at = 0; at + 8 <= p.steps; at += 8) {
            std::vector<uint16_t> phrase;
            for (const music::Track& t : p.tracks)
                for (uint16_t s = at; s < at + 8; ++s)
                    phrase.push_back(t.steps[s].pattern);
            phrases.insert(phrase);
        }
        EXPECT_GE(phrases.size(), 2u);
        if (p.name == "play") {
            EXPECT_GE(p.beatsPerMinute, 130);
            EXPECT_LE(p.beatsPerMinute, 150);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"title", "play", "meteor"}));
    // Compact: a few kilobytes for all three.
    EXPECT_LT(music::EncodeScore(score).size(), 16000u);
}

TEST(Music, EachPieceSitsUnderTheKillSoundAndLoopsSampleForSample) {
    const music::Score score = art::ComposeMusic();
    const art::MusicFigures kill = art::MeasureStereo(art::KillSoundAtMusicRate(), art::kMusicRate);
    for (size_t p = 0; p < score.pieces.size(); ++p) {
        SCOPED_TRACE(score.pieces[p].name);
        std::vector<int16_t> loop = art::RenderLoop(score, p);
        const int16_t following[2] = {loop[loop.size() - 2], loop[loop.size() - 1]};
        loop.resize(loop.size() - 2);
        const art::MusicFigures f = art::MeasureStereo(loop, art::kMusicRate, following);
        EXPECT_GE(Db(kill.loudest) - Db(f.loudest), 8.0);
        EXPECT_GE(Db(kill.aLoudest) - Db(f.aLoudest), 8.0);
        EXPECT_LT(f.peak, 0.5);
        EXPECT_GT(f.rms, 0.02); // and it is there to be heard
        // Played round, its end runs into its start exactly as the piece runs
        // on into its next time round: the frame after the loop is its first.
        EXPECT_EQ(following[0], loop[0]);
        EXPECT_EQ(following[1], loop[1]);
        EXPECT_EQ(f.seamStep, f.ownStep);
    }
}

} // namespace
