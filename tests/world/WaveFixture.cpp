#include "world/WaveFixture.h"

#include "platform/host/headless/scripted.h"

bool WaveTest::RunUntilFrame(int32_t frame, const std::function<void()>& scene) {
    headless::SetUntil(frame);
    try {
        scene();
    } catch (const WindowClosed&) {
        headless::SetUntil(0);
        return true;
    }
    headless::SetUntil(0);
    return false;
}
