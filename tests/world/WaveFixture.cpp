/*
 * Resets host and game state before each test, and turns the WindowClosed exception that stops a
 * scene into a true result.
 */
#include "world/WaveFixture.h"

#include "platform/host/headless/headless.h"
#include "platform/host/headless/scripted.h"

void WaveTest::SetUp() {
    headless::Reset();
    ResetRandom();
    InitWindowed(640, 480);
    InitDirectInput();
    ForgetSprites();
    fullScreen = false;
    ResetGame();
    leaderHeading = 0;
    leaderTopSince = -1;
}

bool WaveTest::RunUntilFrame(int32_t frame, const std::function<void()>& scene) {
    headless::SetUntil(frame);
    try {
        scene();
    } catch (const WindowClosed&) {
        // Both exits put this back to 0, so one scene's limit does not carry into the next.
        headless::SetUntil(0);
        return true;
    }
    headless::SetUntil(0);
    return false;
}
