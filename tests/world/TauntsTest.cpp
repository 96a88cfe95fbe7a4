/*
 * Exercises the Vexan's taunts between waves and its gloat when the game is over, judging them by
 * the frames they draw and the state they leave behind. InitTaunts fills and shuffles the two
 * lists and sets both indexes to -1, so the tests call it before showing a line. Each show steps
 * its index first and then draws the line there. Scene counts come from the headless trace, which
 * has to be switched on beforehand.
 */
#include "WaveFixture.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/trace.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using TauntsTest = WaveTest;

// Copies the lines into strings of their own, so a snapshot keeps its order when the global list
// is shuffled again.
std::vector<std::string> WaveList() {
    return {std::begin(waveTaunts), std::end(waveTaunts)};
}
std::vector<std::string> GameOverList() {
    return {std::begin(gameOverTaunts), std::end(gameOverTaunts)};
}

TEST_F(TauntsTest, ShufflesAtStartUpGiveTheSameOrderEveryTime) {
    InitTaunts();
    const auto wave = WaveList();
    const auto gameOver = GameOverList();
    EXPECT_EQ(waveTauntIndex, -1);
    EXPECT_EQ(gameOverTauntIndex, -1);

    // Every line is still there once, and the order is not the filling order.
    const std::set<std::string> waveSet(wave.begin(), wave.end());
    const std::set<std::string> gameOverSet(gameOver.begin(), gameOver.end());
    EXPECT_EQ(waveSet.size(), 31u);
    EXPECT_EQ(gameOverSet.size(), 36u);
    EXPECT_TRUE(waveSet.count("Can you say G A M E  O V E R?"));
    EXPECT_TRUE(waveSet.count("you are too small to defeat me!"));
    EXPECT_TRUE(gameOverSet.count("G A M E  O V E R  for you!"));
    EXPECT_TRUE(gameOverSet.count("You're out of luck!"));
    EXPECT_NE(wave[0], "You will not defeat me!");

    // A fresh start of the program draws the same values.
    Rnd();
    // The extra draw has moved the generator on, so equal orders need this reset. They also need
    // InitTaunts to refill the lists, as the same draws applied to shuffled lists would give
    // another order.
    ResetRandom();
    InitTaunts();
    EXPECT_EQ(WaveList(), wave);
    EXPECT_EQ(GameOverList(), gameOver);
}

TEST_F(TauntsTest, WaveTauntLasts140FramesAndShowsTheNextLine) {
    InitTaunts();
    headless::KeepTrace(true);
    ShowWaveTaunt();
    EXPECT_EQ(CountScene("taunt"), 140);
    EXPECT_EQ(waveTauntIndex, 0);
    ShowWaveTaunt();
    // The trace runs on over both calls: 2 x 140 = 280.
    EXPECT_EQ(CountScene("taunt"), 280);
    EXPECT_EQ(waveTauntIndex, 1);
    EXPECT_FALSE(quitRequested);
}

TEST_F(TauntsTest, TheVexanShowsImage0FourFramesThenImage1Three) {
    const uint16_t colors[2] = {Rgb565(255, 0, 0), Rgb565(0, 0, 255)};
    vexanSprites[0] = AddSprite(2, 2, colors[0]);
    vexanSprites[1] = AddSprite(2, 2, colors[1]);
    InitTaunts();
    // The images repeat every 7 frames: frame 12 is 7 + 5, the first of image 1, and frame 140 is
    // 20 x 7, the last of it.
    struct Case {
        int32_t frame;
        int image;
    } cases[] = {{1, 0}, {4, 0}, {5, 1}, {7, 1}, {8, 0}, {11, 0}, {12, 1}, {139, 1}, {140, 1}};
    for (const Case& c : cases) {
        // The frame count runs on from case to case, so the target is relative to it. Each case
        // starts a new taunt.
        ASSERT_TRUE(RunUntilFrame(headless::FrameCount() + c.frame, ShowWaveTaunt));
        EXPECT_EQ(headless::LastFrame()[186 * 640 + 278], colors[c.image]) << "frame " << c.frame;
    }
}

TEST_F(TauntsTest, TheLinesAreDrawnCentredAt150) {
    // A font whose every cell is solid: the centred line shows as a band of
    // cells starting at (640 - 16 n) / 2.
    fontSprite = AddSprite(416, 64, Rgb565(255, 255, 255));
    InitTaunts();
    waveTauntIndex = 4;
    RunUntilFrame(1, ShowWaveTaunt);
    const std::string& line = waveTaunts[5];
    const int left = (640 - 16 * int(line.size())) / 2;
    const auto& frame = headless::LastFrame();
    EXPECT_EQ(frame[150 * 640 + left], Rgb565(255, 255, 255));
    EXPECT_EQ(frame[165 * 640 + left], Rgb565(255, 255, 255));
    EXPECT_EQ(frame[150 * 640 + left - 1], 0);
    EXPECT_EQ(frame[149 * 640 + left], 0);
}

TEST_F(TauntsTest, UsedUpListsAreReshuffledAndStartAgain) {
    InitTaunts();
    waveTauntIndex = 30; // the 31st line has been shown
    const auto before = WaveList();
    ShowWaveTaunt();
    EXPECT_EQ(waveTauntIndex, 0);
    EXPECT_NE(WaveList(), before);
    // A new order alone could hide a lost or doubled line; the permutation check rules that out.
    EXPECT_TRUE(std::is_permutation(before.begin(), before.end(), waveTaunts));

    gameOverTauntIndex = 35;
    const auto gloats = GameOverList();
    ShowGameOverTaunt();
    EXPECT_EQ(gameOverTauntIndex, 0);
    EXPECT_NE(GameOverList(), gloats);
    EXPECT_TRUE(std::is_permutation(gloats.begin(), gloats.end(), gameOverTaunts));
}

TEST_F(TauntsTest, EscDoesNotCutTheTauntShort) {
    InitTaunts();
    headless::KeepTrace(true);
    headless::KeyDown(Scan::Esc);
    ShowWaveTaunt();
    EXPECT_TRUE(quitRequested);
    EXPECT_EQ(CountScene("taunt"), 140);
}

TEST_F(TauntsTest, GameOverTauntLasts140FramesAndMarksTheShipHit) {
    InitTaunts();
    headless::KeepTrace(true);
    const int32_t playerBefore = playerX;
    headless::MouseMove(50); // no input is read while the Vexan gloats
    ShowGameOverTaunt();
    EXPECT_EQ(CountScene("gameover"), 140);
    EXPECT_TRUE(playerHit);
    EXPECT_EQ(playerX, playerBefore);
    EXPECT_EQ(gameOverTauntIndex, 0);
}

TEST_F(TauntsTest, ALeftoverProjectileEndsTheGameDuringTheTaunt) {
    InitTaunts();
    headless::KeepTrace(true);
    // The missile's box is 53 high, so from 40 above the ship it already reaches 13 pixels into
    // it, and the hit comes within the first few frames.
    AddEnemyShot(playerX, playerY - 40, Missile);
    ShowWaveTaunt();
    EXPECT_TRUE(quitRequested);
    EXPECT_LT(CountScene("taunt"), 10);
    EXPECT_GT(CountScene("death"), 0);
    EXPECT_EQ(CountScene("gameover"), 140);
    for (const Enemy& e : enemies)
        EXPECT_TRUE(e.dead);
    // A game that ended here brings in no wave.
    PortalEntrance();
    EXPECT_EQ(CountScene("portal"), 0);
}

} // namespace
