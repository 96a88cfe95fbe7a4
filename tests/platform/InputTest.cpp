// Keyboard table, the typed characters of name entry, and the mouse's
// acquire rules.
#include "platform/host/headless/input.h"
#include "platform/Direct_Input.h"
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

class InputTest : public testing::Test {
  protected:
    void SetUp() override { InitDirectInput(); }
    void TearDown() override { CloseDirectInput(); }
};

// Everything typed from a sequence of key events ("+30" presses scan code 30,
// "-30" lets it go), read only after all of them happened.
std::string TypedAfter(std::initializer_list<int> events) {
    ForgetTypedKeys();
    for (int e : events)
        if (e > 0)
            headless::KeyDown(e);
        else
            headless::KeyUp(-e);
    std::string typed;
    for (std::string key = ReadTypedKey(); !key.empty(); key = ReadTypedKey())
        typed += key;
    for (int code = 1; code < 256; ++code)
        headless::KeyUp(code);
    PollKeyboard(); // clear what the presses latched
    return typed;
}

TEST_F(InputTest, EveryPressTypesItsCharacterOnceInOrder) {
    struct Case {
        std::initializer_list<int> events;
        std::string typed;
    } cases[] = {
        {{}, ""},
        {{+30, -30}, "a"},
        {{+16, -16, +38, -38, +44, -44, +50, -50, +25, -25}, "qlzmp"},
        {{+30, +50}, "am"},                      // both held: each once, in the order pressed
        {{+50, -50, +30, -30, +50, -50}, "mam"}, // taps between two reads all count
        {{+30, +30, +30}, "a"},                  // the system repeating a held key is one press
        {{+42, +30, -30, -42, +17, -17}, "Aw"},  // Shift counts as the key goes down
        {{+54, +17}, "W"},                       // right Shift too
        {{+42, -42}, ""},                        // Shift alone types nothing
        {{+2, -2, +11, -11}, "10"},
        {{+79, +80, +81, +75, +76, +77, +71, +72, +73, +82}, "1234567890"}, // the keypad
        {{+42, +3}, "2"}, // digits have no capitals
        {{+57, +28, +1, +14}, " \r\x1b\b"},
        {{+15, -15, +30}, "a"}, // Tab is not a character here
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedAfter(c.events), c.typed) << "case " << (&c - cases);
}

TEST_F(InputTest, AHeldKeyTypesAgainAfterHalfASecondThenEveryTenth) {
    // (ms since the press, characters typed by then); read every millisecond.
    headless::KeyDown(31);
    std::string typed;
    std::vector<std::pair<int, size_t>> seen;
    for (int ms = 0; ms <= 820; ++ms) {
        typed += ReadTypedKey();
        if (seen.empty() || seen.back().second != typed.size()) seen.push_back({ms, typed.size()});
        host::Idle(); // one virtual millisecond
    }
    EXPECT_EQ(typed, "sssss");
    EXPECT_EQ(seen, (std::vector<std::pair<int, size_t>>{
                        {0, 1}, {500, 2}, {600, 3}, {700, 4}, {800, 5}}));
    // Let go, it stops; the latch still shows it down for one read.
    headless::KeyUp(31);
    for (int ms = 0; ms < 300; ++ms, host::Idle())
        EXPECT_EQ(ReadTypedKey(), "");
}

TEST_F(InputTest, KeyDownReadsTheLastPollAndTheLowEightBits) {
    headless::KeyDown(Scan::Esc);
    EXPECT_FALSE(KeyDown(Scan::Esc)); // not polled yet
    PollKeyboard();
    headless::KeyUp(Scan::Esc);
    EXPECT_TRUE(KeyDown(1));
    EXPECT_TRUE(KeyDown(257));
    EXPECT_TRUE(KeyDown(-255)); // -255 & 255 == 1
    EXPECT_FALSE(KeyDown(2));
    PollKeyboard();
    EXPECT_FALSE(KeyDown(1));
}

TEST_F(InputTest, UnacquiredKeyboardKeepsTheLastState) {
    headless::KeyDown(Scan::Space);
    PollKeyboard();
    UnacquireKeyboard();
    headless::KeyUp(Scan::Space);
    PollKeyboard();
    EXPECT_TRUE(KeyDown(Scan::Space));
    AcquireKeyboard();
    PollKeyboard();
    PollKeyboard();
    EXPECT_FALSE(KeyDown(Scan::Space));
}

TEST_F(InputTest, MouseReportsMotionAndButtons) {
    headless::MouseMove(5);
    headless::MouseMove(-2);
    headless::MouseButton(0, true);
    EXPECT_TRUE(PollMouse());
    EXPECT_EQ(mouseDeltaX, 3);
    EXPECT_NE(mouseButtons[0], 0);
    EXPECT_TRUE(PollMouse());
    EXPECT_EQ(mouseDeltaX, 0); // relative: nothing moved since
    EXPECT_NE(mouseButtons[0], 0);
}

TEST_F(InputTest, FailedMouseReadMovesNothingAndReacquiresWhenActive) {
    headless::MouseMove(9);
    headless::MouseButton(0, true);
    UnacquireMouse();
    mouseDeltaX = 77;
    EXPECT_FALSE(PollMouse());
    EXPECT_EQ(mouseDeltaX, 0);
    EXPECT_EQ(mouseButtons[0], 0);
    EXPECT_TRUE(headless::MouseAcquired()); // taken back: the window is active
    EXPECT_TRUE(PollMouse());

    headless::SetWindowActive(false);
    EXPECT_FALSE(PollMouse());
    EXPECT_FALSE(PollMouse());
    EXPECT_FALSE(headless::MouseAcquired());
    headless::SetWindowActive(true);
    EXPECT_FALSE(PollMouse()); // this failing read acquires again
    EXPECT_TRUE(PollMouse());
}

TEST_F(InputTest, InitialisationSucceedsWithoutAMouse) {
    CloseDirectInput();
    headless::SetMouseAvailable(false);
    EXPECT_TRUE(InitDirectInput());
    EXPECT_FALSE(PollMouse());
    EXPECT_EQ(mouseDeltaX, 0);
}

} // namespace
