#include "WaveFixture.h"

#include "platform/Timing.h"
#include "platform/host/headless/clock.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/trace.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using EnemysTest = WaveTest;

// ---- the wave's records ----

TEST_F(EnemysTest, KillEnemyKeepsTheLiveOnesPackedAndTheSignsInPlace) {
    struct Case {
        int32_t index;
        std::vector<int16_t> order; // former indices, live ones first
        int deadAt;                 // where the dead record lands; -1 none
    } cases[] = {
        {2, {0, 1, 3, 4, 5, 2}, 5},   {0, {1, 2, 3, 4, 5, 0}, 5},  {5, {0, 1, 2, 3, 4, 5}, 5},
        {-1, {0, 1, 2, 3, 4, 5}, -1}, {6, {0, 1, 2, 3, 4, 5}, -1},
    };
    for (const Case& c : cases) {
        ResetEnemies();
        for (int i = 0; i < 6; ++i) {
            Place(i, int16_t(i), int16_t(100 + i));
            enemyDirX[i] = i % 2 ? -1 : 1;
            enemyDirY[i] = i % 3 ? -1 : 1;
        }
        KillEnemy(c.index);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(enemies[i].x, c.order[i]) << "kill " << c.index << " at " << i;
            EXPECT_EQ(enemies[i].y, 100 + c.order[i]) << "kill " << c.index << " at " << i;
            EXPECT_EQ(bool(enemies[i].dead), i == c.deadAt) << "kill " << c.index << " at " << i;
            EXPECT_EQ(enemyDirX[i], i % 2 ? -1 : 1);
            EXPECT_EQ(enemyDirY[i], i % 3 ? -1 : 1);
        }
    }
}

TEST_F(EnemysTest, KillingEveryoneLeavesTheLeaderDeadLast) {
    // Kill from the back, the middle and the front in turn.
    for (int32_t index : {4, 2, 0, 1, 0}) {
        KillEnemy(index);
        EXPECT_FALSE(enemies[0].dead);
    }
    KillEnemy(0);
    for (const Enemy& e : enemies)
        EXPECT_TRUE(e.dead);
}

// ---- the portal entrance ----

class PortalTest : public WaveTest {
  protected:
    void SetUp() override {
        WaveTest::SetUp();
        backgroundSprite = AddSprite(640, 480, 0);
        // Each portal image is one colour, so the centre pixel names it.
        for (int i = 0; i < 6; ++i)
            portalSprites[i] = AddSprite(2, 2, PortalColor(i));
        alienSprite = AddSprite(56, 21, Rgb565(0, 255, 0));
        spriteTable[alienSprite].visible = 0; // sized, but never over the portal
    }
    static uint16_t PortalColor(int image) { return uint16_t(0x0841 * (image + 1)); }

    // The portal image shown on frame n of the entrance.
    static int ImageOnFrame(int32_t n) {
        ResetEnemies();
        EXPECT_TRUE(RunUntilFrame(headless::FrameCount() + n, PortalEntrance));
        const uint16_t pixel = headless::LastFrame()[239 * 640 + 319];
        for (int i = 0; i < 6; ++i)
            if (pixel == PortalColor(i)) return i;
        return -1;
    }
};

TEST_F(PortalTest, OpensInTenCyclesAndClosesIn31Frames) {
    headless::KeepTrace(true);
    PortalEntrance();
    EXPECT_EQ(CountScene("portal"), 51 + 9 * 31 + 31);
    EXPECT_EQ(headless::FrameCount(), 361);
    EXPECT_EQ(leaderHeading, -90);
    // Consecutive frames are at least one frame period apart.
    int64_t last = -13;
    for (const std::string& line : headless::TraceLines()) {
        const int64_t t = std::stoll(line.substr(line.find(" t=") + 3));
        EXPECT_GE(t - last, 13) << line;
        last = t;
    }
}

TEST_F(PortalTest, ImageSequence) {
    struct Case {
        int32_t frame;
        int image;
    } cases[] = {
        // First cycle: 0, 1 ten times each, 2 eleven times, 3 and 4 ten each.
        {1, 0},
        {10, 0},
        {11, 1},
        {20, 1},
        {21, 2},
        {31, 2},
        {32, 3},
        {41, 3},
        {42, 4},
        {51, 4},
        // Then cycles of 2 eleven times, 3 and 4 ten times each.
        {52, 2},
        {62, 2},
        {63, 3},
        {72, 3},
        {73, 4},
        {82, 4},
        {83, 2},
        {330, 4},
        // Closing: 3 once, then 2, 1, 0 ten times each.
        {331, 3},
        {332, 2},
        {341, 2},
        {342, 1},
        {351, 1},
        {352, 0},
        {361, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageOnFrame(c.frame), c.image) << "frame " << c.frame;
}

TEST_F(PortalTest, WaveStartsCentredAndTheRadiusStopsAt75OnFrame65) {
    // Before the first frame every ship sits in the middle of the screen.
    shipFrame = 0;
    RunUntilFrame(1, PortalEntrance);
    EXPECT_EQ(enemies[0].x, 300); // angle 0, radius 11
    EXPECT_EQ(enemies[0].y, 231);
    EXPECT_EQ(enemies[5].trailX, (640 - 56) / 2);
    EXPECT_EQ(enemies[5].trailY, (480 - 21) / 2);

    // The leader's angle wraps to 0 after 63 frames, so on frame 64 it is
    // straight below the centre at the full radius of that frame.
    struct Case {
        int32_t frame;
        int16_t x, y;
    } cases[] = {
        {64, 300, 294}, // radius 74
        {65, 307, 295}, // radius 75: nearest(sin 0.1 * 75 + 300), nearest(cos 0.1 * 75 + 220)
    };
    for (const Case& c : cases) {
        ResetEnemies();
        ASSERT_TRUE(RunUntilFrame(headless::FrameCount() + c.frame, PortalEntrance));
        EXPECT_EQ(enemies[0].x, c.x) << "frame " << c.frame;
        EXPECT_EQ(enemies[0].y, c.y) << "frame " << c.frame;
    }
    // Later frames keep radius 75.
    for (int32_t frame : {66, 100, 200, 361}) {
        ResetEnemies();
        RunUntilFrame(headless::FrameCount() + frame, PortalEntrance);
        EXPECT_NEAR(std::hypot(enemies[0].x - 300.0, enemies[0].y - 220.0), 75.0, 0.71)
            << "frame " << frame;
    }
}

TEST_F(PortalTest, NoEntranceForADeadWaveOrADestroyedShip) {
    playerHit = 1;
    PortalEntrance();
    for (Enemy& e : enemies)
        e.dead = 1;
    playerHit = 0;
    PortalEntrance();
    EXPECT_EQ(headless::FrameCount(), 0);
}

TEST_F(PortalTest, ALeftoverProjectileEndsTheGameDuringTheEntrance) {
    headless::KeepTrace(true);
    AddEnemyShot(playerX, playerY - 40, Missile); // touches the ship in a few frames
    PortalEntrance();
    EXPECT_TRUE(quitRequested);
    EXPECT_LT(CountScene("portal"), 10);
    EXPECT_GT(CountScene("death"), 0);
    EXPECT_EQ(CountScene("gameover"), 140);
}

// ---- motion ----

// A second of the day whose clock draw leaves the leader's heading alone.
int32_t SecondKeepingHeading() {
    for (int32_t s = 2000;; ++s) {
        headless::SetDaytime(s);
        if (std::floor(RndClock() * 10.0f) <= 2) return s;
    }
}

// Seconds of the day whose clock draw turns the leader to a heading that
// moves it at least a pixel a frame up or down.
std::vector<int32_t> SecondsTurningTheLeader(int count) {
    std::vector<int32_t> seconds;
    for (int32_t s = 3000; int(seconds.size()) < count; ++s) {
        headless::SetDaytime(s);
        const float u = RndClock();
        if (std::floor(u * 10.0f) <= 2) continue;
        if (std::abs(std::cos(std::floor(u * 360.0f))) * 6 >= 1) seconds.push_back(s);
    }
    return seconds;
}

TEST_F(EnemysTest, LeaderAboveTheTopEdgeForTwoSecondsTurnsBack) {
    const int32_t second = SecondKeepingHeading();
    for (int i = 0; i < 6; ++i)
        Place(i, 300, 2);
    leaderHeading = 0; // straight up, 6 pixels a frame
    headless::SetClock(500000);

    headless::SetDaytime(second);
    MoveEnemies();
    EXPECT_EQ(enemies[0].y, -4);
    EXPECT_EQ(leaderTopSince, 500000);

    headless::SetClock(501999);
    headless::SetDaytime(second);
    MoveEnemies();
    EXPECT_EQ(enemies[0].y, -10);
    EXPECT_EQ(leaderHeading, 0);

    headless::SetClock(502000);
    headless::SetDaytime(second);
    MoveEnemies();
    EXPECT_EQ(enemies[0].y, -16);
    EXPECT_EQ(leaderHeading, 270);
    // Heading 270 climbs with a sign of +1 (cos 270 is about 0.98): the sign
    // that sends the leader down is -1.
    EXPECT_EQ(enemyDirY[0], -1);

    // Back below the edge, the record is cleared.
    Place(0, 300, 100);
    headless::SetDaytime(second);
    MoveEnemies();
    EXPECT_EQ(leaderTopSince, -1);
}

TEST_F(EnemysTest, ALeaderSentBackFromTheTopComesDownWhateverItsHeading) {
    // Sent back in a second that keeps heading 270, and in seconds whose draw
    // turns it elsewhere on the same frame: either way it flies down from
    // then on and is below the top edge well within a second.
    std::vector<int32_t> seconds = SecondsTurningTheLeader(4);
    seconds.push_back(SecondKeepingHeading());
    for (int32_t second : seconds) {
        for (int dirY : {1, -1}) {
            ResetEnemies();
            for (int i = 0; i < 6; ++i)
                Place(i, 300, -10);
            enemyDirY[0] = dirY;
            leaderHeading = 0;
            leaderTopSince = 500000;
            fireTimer = 1000;
            uint32_t now = 502000;
            int16_t lastY = enemies[0].y;
            int frames = 0;
            while (enemies[0].y <= 0 && frames < 60) {
                headless::SetClock(now);
                headless::SetDaytime(second);
                MoveEnemies();
                if (frames > 0) {
                    EXPECT_GE(enemies[0].y, lastY)
                        << "second " << second << " sign " << dirY << " frame " << frames;
                }
                lastY = enemies[0].y;
                now += 13;
                ++frames;
            }
            EXPECT_GT(enemies[0].y, 0) << "second " << second << " sign " << dirY;
        }
    }
}

TEST_F(EnemysTest, LeaderReachingExactlyTheTopWithNoRecordTurnsAtOnce) {
    const int32_t second = SecondKeepingHeading();
    for (int i = 0; i < 6; ++i)
        Place(i, 300, 6);
    leaderHeading = 0;
    headless::SetDaytime(second);
    MoveEnemies();
    EXPECT_EQ(enemies[0].y, 0);
    EXPECT_EQ(leaderHeading, 270);
    EXPECT_EQ(leaderTopSince, -1);
}

TEST_F(EnemysTest, ShipsBounceAtTheEdgesOfTheirArea) {
    // Followers 2..5 sit on the point their predecessors last left, so they
    // do not move: the side lines put them back on the edge, and a ship that
    // did not move keeps its signs, frame after frame (a toggle would turn it
    // out again on every other frame).
    struct Case {
        int16_t x, y;
        int16_t expectX;
    } cases[] = {
        {661, 100, 640}, {660, 100, 660}, {-21, 100, 0},   {-20, 100, -20}, {300, -21, 300},
        {300, -20, 300}, {300, 296, 300}, {300, 295, 300}, {700, 400, 640},
    };
    const int32_t second = SecondKeepingHeading();
    for (const Case& c : cases) {
        ResetEnemies();
        // The leader flies in mid-screen.
        Place(0, 300, 150);
        for (int i = 1; i < 6; ++i)
            Place(i, c.x, c.y);
        leaderHeading = 0;
        fireTimer = 1000;
        // Put back on an edge, a follower is off its mark and moves next.
        const int frames = c.expectX == c.x ? 2 : 1;
        for (int frame = 1; frame <= frames; ++frame) {
            headless::SetDaytime(second);
            MoveEnemies();
            for (int i = 2; i < 6; ++i) {
                const std::string where = std::to_string(c.x) + "," + std::to_string(c.y) +
                                          " index " + std::to_string(i) + " frame " +
                                          std::to_string(frame);
                EXPECT_EQ(enemies[i].x, c.expectX) << where;
                EXPECT_EQ(enemies[i].y, c.y) << where;
                EXPECT_EQ(enemyDirX[i], 1) << where;
                EXPECT_EQ(enemyDirY[i], 1) << where;
            }
        }
    }
}

TEST_F(EnemysTest, AShipBeyondALineHeadsBackInside) {
    // A ship beyond a line, heading out or already heading back in: from the
    // first bounce on it never goes farther out, and it is back inside the
    // box (or, past the right line, back on the screen) within a few frames.
    // The leader flies heading 0 (straight up or down, 6 a frame) or 2
    // (mostly across, 9 a frame); follower 1 steers by the leader's mark
    // straight above or below it (7 a frame up or down).
    enum Line { Top, Bottom, Left, Right };
    struct Case {
        int index;
        Line line;
        int16_t x, y;
        int32_t heading;
        int dirX, dirY;
    } cases[] = {
        {0, Top, 300, -30, 0, 1, 1},    {0, Top, 300, -30, 0, 1, -1},
        {0, Bottom, 300, 310, 0, 1, 1}, {0, Bottom, 300, 310, 0, 1, -1},
        {0, Left, -30, 150, 2, 1, 1},   {0, Left, -30, 150, 2, -1, 1},
        {0, Right, 670, 150, 2, 1, 1},  {0, Right, 670, 150, 2, -1, 1},
        {1, Top, 300, -40, 0, 1, 1},    {1, Top, 300, -40, 0, 1, -1},
        {1, Bottom, 300, 320, 0, 1, 1}, {1, Bottom, 300, 320, 0, 1, -1},
    };
    const int32_t second = SecondKeepingHeading();
    for (const Case& c : cases) {
        ResetEnemies();
        if (c.index == 0) {
            for (int i = 0; i < 6; ++i)
                Place(i, c.x, c.y);
        } else {
            Place(0, 300, 150);
            for (int i = 1; i < 6; ++i)
                Place(i, c.x, c.y);
        }
        leaderHeading = c.heading;
        enemyDirX[c.index] = c.dirX;
        enemyDirY[c.index] = c.dirY;
        fireTimer = 1000;
        const Enemy& e = enemies[c.index];
        // How far beyond its line the ship is (0 once inside).
        auto beyond = [&] {
            switch (c.line) {
            case Top:
                return std::max(0, -20 - e.y);
            case Bottom:
                return std::max(0, e.y - 295);
            case Left:
                return std::max(0, -e.x);
            case Right:
                return std::max(0, e.x - 639);
            }
            return 0;
        };
        const std::string what = "index " + std::to_string(c.index) + " at " + std::to_string(c.x) +
                                 "," + std::to_string(c.y) + " signs " + std::to_string(c.dirX) +
                                 "," + std::to_string(c.dirY);
        headless::SetDaytime(second);
        MoveEnemies();
        int last = beyond();
        int frames = 1;
        while (beyond() > 0 && frames < 10) {
            headless::SetDaytime(second);
            MoveEnemies();
            EXPECT_LE(beyond(), last) << what << " frame " << frames;
            last = beyond();
            ++frames;
        }
        EXPECT_EQ(beyond(), 0) << what;
        EXPECT_LE(frames, 6) << what << " ends at " << e.x << "," << e.y;
    }
}

TEST_F(EnemysTest, FollowersMoveOnlyWhenFartherThan32FromTheirMark) {
    const int32_t second = SecondKeepingHeading();
    for (int16_t gap : {32, 33}) {
        ResetEnemies();
        Place(0, 300, 150);
        Place(1, 300, int16_t(150 + gap)); // straight below the leader's mark
        for (int i = 2; i < 6; ++i)
            Place(i, 300, int16_t(150 + gap));
        leaderHeading = 0;
        fireTimer = 1000;
        headless::SetDaytime(second);
        MoveEnemies();
        if (gap == 32) {
            EXPECT_EQ(enemies[1].y, 150 + gap);
        } else {
            // With both signs at +1 it heads away from the mark: the angle
            // atan(0) + 3.1415 comes to 3 whole radians, sin 3 x 11 across
            // and cos 3 x 7 up.
            EXPECT_EQ(enemies[1].x, 302);
            EXPECT_EQ(enemies[1].y, 150 + gap + 7);
            EXPECT_EQ(enemies[1].trailY, 150 + gap);
        }
    }
}

// ---- fire ----

struct Launches {
    std::set<int32_t> kinds;
    int nothing = 0; // launches that made no projectile
    int total = 0;
    bool fromLiveShooter = true;
};

// One frame of fire decision per second of the day, from an empty timer.
Launches FireOverManySeconds(int32_t forStage, int frames) {
    Launches seen;
    stage = forStage;
    for (int s = 0; s < frames; ++s) {
        ResetEnemies();
        for (int i = 0; i < 6; ++i)
            Place(i, int16_t(100 + 60 * i), int16_t(100 + 10 * i));
        enemies[4].dead = enemies[5].dead = 1;
        ClearEnemyShots();
        fireTimer = 0;
        headless::SetDaytime(10000 + s);
        MoveEnemies();
        if (fireTimer == 0) continue; // the g draw did not let the wave fire
        ++seen.total;
        if (lastEnemyShot < 0) {
            ++seen.nothing;
            continue;
        }
        EXPECT_EQ(lastEnemyShot, 0);
        seen.kinds.insert(enemyShots[0].kind);
        bool fromLive = false;
        for (int i = 0; i < 4; ++i)
            fromLive |= enemyShots[0].x == enemies[i].x && enemyShots[0].y == enemies[i].y;
        seen.fromLiveShooter &= fromLive;
    }
    return seen;
}

TEST_F(EnemysTest, KindsThatCanComeWidenWithTheStage) {
    struct Case {
        int32_t stage;
        std::set<int32_t> kinds;
    } cases[] = {
        {1, {Missile, HeavyMissile}},
        {2, {Missile, HeavyMissile, Homing}},
        {3, {Missile, HeavyMissile, Homing, Mine}},
        {4, {Missile, HeavyMissile, Homing, Mine, Swinger}},
        {7, {Missile, HeavyMissile, Homing, Mine, Swinger}},
    };
    for (const Case& c : cases) {
        const Launches seen = FireOverManySeconds(c.stage, 600);
        EXPECT_EQ(seen.kinds, c.kinds) << "stage " << c.stage;
        // A draw of 10 uses up the launch without a projectile.
        EXPECT_GT(seen.nothing, 0) << "stage " << c.stage;
        EXPECT_LT(seen.nothing, seen.total / 8) << "stage " << c.stage;
        EXPECT_TRUE(seen.fromLiveShooter) << "stage " << c.stage;
        if (c.stage >= 3) {
            EXPECT_EQ(seen.total, 600) << "stage " << c.stage;
        }
    }
    // At stage 1 the wave may fire in about 70% of the seconds.
    const Launches first = FireOverManySeconds(1, 600);
    EXPECT_GT(first.total, 600 * 60 / 100);
    EXPECT_LT(first.total, 600 * 80 / 100);
}

TEST_F(EnemysTest, FireTimerRestartsByStageAndWaveSize) {
    struct Case {
        int32_t stage;
        bool alone;
        float restart;
    } cases[] = {
        {1, false, 98}, {1, true, 70},  {5, false, 90},
        {5, true, 70},  {50, false, 0}, {60, false, -20},
    };
    for (const Case& c : cases) {
        stage = c.stage;
        bool fired = false;
        for (int s = 0; s < 50 && !fired; ++s) {
            ResetEnemies();
            for (int i = 0; i < 6; ++i)
                Place(i, int16_t(100 + 60 * i), 100);
            if (c.alone)
                for (int i = 1; i < 6; ++i)
                    enemies[i].dead = 1;
            ClearEnemyShots();
            fireTimer = 0;
            headless::SetDaytime(20000 + s);
            MoveEnemies();
            fired = fireTimer != 0 || lastEnemyShot >= 0;
        }
        ASSERT_TRUE(fired) << "stage " << c.stage;
        EXPECT_EQ(fireTimer, c.restart) << "stage " << c.stage << (c.alone ? " alone" : "");
    }
}

TEST_F(EnemysTest, FireTimerRunsDownByItsStep) {
    Place(0, 300, 150);
    for (int i = 1; i < 6; ++i)
        enemies[i].dead = 1;
    fireTimerStep = 1.25f;
    fireTimer = 5;
    MoveEnemies();
    EXPECT_EQ(fireTimer, 3.75f);
    EXPECT_EQ(lastEnemyShot, -1);
}

TEST_F(EnemysTest, ADeadWaveNeitherMovesNorFires) {
    for (Enemy& e : enemies)
        e.dead = 1;
    Place(0, 300, 150);
    stage = 60;
    MoveEnemies();
    EXPECT_EQ(enemies[0].x, 300);
    EXPECT_EQ(enemies[0].y, 150);
    EXPECT_EQ(lastEnemyShot, -1);
}

} // namespace
