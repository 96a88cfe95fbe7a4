// The autopilot of zorvane-headless: what it does with the input after seeing
// one frame's trace, and that it drives a whole run through the presents.
#include "platform/autopilot/autopilot.h"
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Input {
    int32_t dx = 0;
    bool button = false;
    std::vector<int> keys; // scan codes down (or pressed since the last read)
};

Input Read() {
    Input in;
    int32_t dy = 0;
    uint8_t buttons[4];
    host::ReadMouse(in.dx, dy, buttons);
    in.button = buttons[0] == 0x80;
    uint8_t keys[256];
    host::ReadKeyboard(keys);
    for (int i = 0; i < 256; ++i)
        if (keys[i]) in.keys.push_back(i);
    return in;
}

class AutopilotTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host::AcquireMouse());
        autopilot::Enable(true);
    }
};

TEST_F(AutopilotTest, ActsOnEachSceneThroughTheInput) {
    const struct {
        const char* scene;
        const char* fields;
        int32_t dx;
        bool button;
        std::vector<int> keys;
    } cases[] = {
        // Under the target: the shot's centre is 44 right of the ship's left edge.
        {"game", " stage=1 x=200 shot=- target=250", 6, true, {}},
        {"game", " stage=1 x=200 shot=- target=200", -16, true, {}}, // a hand's speed at most
        {"meteor", " x=500 target=900", 16, true, {}},
        {"game", " x=276 target=-", 0, true, {}}, // nothing to shoot: the middle
        {"portal", " x=100 target=144", 0, true, {}},
        {"title", " titleY=40", 0, true, {}}, // a click, seen once
        {"table", " top=300", 0, true, {}},
        {"death", " x=100 target=400", 0, false, {}},
        // Capitals: shift is held while the name is typed, one key a frame.
        {"entry", " name=", 0, false, {30, 42}},
        {"entry", " name=AU", 0, false, {20, 42}},
        {"entry", " name=AUTO", 0, false, {28, 42}},
        {"entry", " name=AX", 0, false, {14, 42}}, // not ours: rubbed out
    };
    for (const auto& c : cases) {
        autopilot::Frame(c.scene, c.fields);
        const Input in = Read();
        EXPECT_EQ(in.dx, c.dx) << c.scene << c.fields;
        EXPECT_EQ(in.button, c.button) << c.scene << c.fields;
        EXPECT_EQ(in.keys, c.keys) << c.scene << c.fields;
        // A click or a tap is let go at once; only fire and shift are held.
        const Input after = Read();
        EXPECT_EQ(after.button,
                  c.button && std::string(c.scene) != "title" && std::string(c.scene) != "table")
            << c.scene;
        EXPECT_EQ(after.keys.size(), c.keys.empty() ? 0u : 1u) << c.scene;
    }
    // Leaving the name entry lets go of shift.
    autopilot::Frame("table", " top=500");
    Read();
    EXPECT_TRUE(Read().keys.empty());
}

TEST_F(AutopilotTest, TurnsTracingOnAndActsAfterEveryPresent) {
    EXPECT_TRUE(host::Tracing());
    host::SetTrace("title", " titleY=40");
    static std::vector<uint16_t> frame(640 * 480, 0);
    ASSERT_EQ(host::Present(frame.data(), 640, 480, 640), 0);
    EXPECT_TRUE(Read().button);
    autopilot::Enable(false);
    EXPECT_FALSE(host::Tracing());
    ASSERT_EQ(host::Present(frame.data(), 640, 480, 640), 0);
    EXPECT_FALSE(Read().button);
}

} // namespace
