// Keyboard table, the typed character of name entry, and the mouse's
// acquire rules.
#include "platform/Direct_Input.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

class InputTest : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        InitDirectInput();
    }
    void TearDown() override {
        CloseDirectInput();
        headless::Reset();
    }
};

TEST_F(InputTest, ReadKeyCharTakesTheLastKeyTestedInItsOrder) {
    struct Case {
        std::initializer_list<int> keys;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{30}, "a"},
        {{38}, "l"},
        {{16}, "q"},
        {{25}, "p"},
        {{44}, "z"},
        {{50}, "m"},
        {{30, 50}, "m"},     // A and M: M is tested later
        {{30, 50, 42}, "M"}, // shift makes it a capital
        {{17, 54}, "W"},     // right shift too
        {{42}, ""},          // shift alone gives nothing
        {{54, 42}, ""},
        {{2}, "1"},
        {{79}, "1"},
        {{80}, "2"},
        {{4}, "3"},
        {{75}, "4"},
        {{76}, "5"}, // the pad always gives digits
        {{77}, "6"},
        {{71}, "7"},
        {{9}, "8"},
        {{73}, "9"},
        {{82}, "0"},
        {{11}, "0"},
        {{30, 3}, "2"}, // a digit beats a letter
        {{42, 30, 11}, "0"},
        {{11, 2}, "0"}, // 0 is tested after 1
        {{57}, " "},
        {{57, 30}, " "},
        {{28}, "\r"},
        {{28, 57}, "\r"},
        {{1}, "\x1b"},
        {{1, 28}, "\x1b"},
        {{14}, "\b"},
        {{14, 1, 28, 57, 30, 2}, "\b"}, // Backspace with anything
        {{15}, ""},                     // Tab is not a character here
    };
    for (const Case& c : cases) {
        for (int k : c.keys)
            headless::KeyDown(k);
        EXPECT_EQ(ReadKeyChar(), c.expected) << "case " << (&c - cases);
        for (int k : c.keys)
            headless::KeyUp(k);
        PollKeyboard(); // clear what the presses latched
    }
}

TEST_F(InputTest, HeldKeysAreReportedByEveryCall) {
    headless::KeyDown(31);
    EXPECT_EQ(ReadKeyChar(), "s");
    EXPECT_EQ(ReadKeyChar(), "s");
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
