// The SDL host with a game controller: SDL's virtual one (SDL 2.26) plugged
// in, pressed, unplugged and plugged in again by a player thread while the
// game runs its title and a game, in SDL's dummy video and audio drivers.
#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/Pause.h"
#include "platform/PlatformError.h"
#include "platform/host/host.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/ModMisc.h"
#include "shell/StartedGame.h"
#include "shell/TitleScreen.h"
#include "world/ModEnemys.h"
#include "world/ModPlayer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

#if SDL_VERSION_ATLEAST(2, 26, 0)

// The player: a list of (seconds from the start, what to do), run on a thread
// of its own; SDL's virtual joystick calls and its event queue are safe there.
class Player {
  public:
    using Step = std::pair<double, std::function<void()>>;
    explicit Player(std::vector<Step> steps) : steps_(std::move(steps)) {
        thread_ = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& [at, act] : steps_) {
                std::this_thread::sleep_until(start + std::chrono::duration<double>(at));
                act();
            }
        });
    }
    ~Player() { thread_.join(); }

  private:
    std::vector<Step> steps_;
    std::thread thread_;
};

int AttachPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}

// The virtual pad's joystick, opened by us to set its inputs.
SDL_Joystick* pad = nullptr;
int padIndex = -1;

// A trigger's raw axis runs from -32768 (at rest) to 32767 (pulled).
void Trigger(int16_t raw) {
    if (pad) SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, raw);
}

void Plug() {
    padIndex = AttachPad();
    pad = padIndex >= 0 ? SDL_JoystickOpen(padIndex) : nullptr;
    Trigger(-32768);
}
void Unplug() {
    SDL_Joystick* was = pad;
    pad = nullptr;
    if (was) SDL_JoystickClose(was);
    SDL_JoystickDetachVirtual(padIndex);
}
void Button(SDL_GameControllerButton b, bool down) {
    if (pad) SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0);
}
void Stick(int16_t x) {
    if (pad) SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, x);
}

class GamepadTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The dummy driver's window never has the focus, which a pad needs
        // to be heard otherwise.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        char name[] = "test_sdl";
        char* argv[] = {name, nullptr};
        host::Start(1, argv);
    }
    void SetUp() override {
        if (!std::filesystem::exists(ZORVANE_BUILD_DIR "/data.lib"))
            GTEST_SKIP() << "no data.lib in the build folder";
        fullScreen = false;
        ShowMainWindow(false);
        StartGameWithoutIntro();
        for (HighScore& h : highScores)
            h = {"          ", 999999999, 1};
        // The pads are looked for from the first read on; then one is plugged in.
        PollPad();
        Plug();
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        for (int i = 0; i < 50 && !padState.attached; ++i) {
            SDL_Delay(5);
            PollPad();
        }
        ASSERT_TRUE(padState.attached);
    }
    void TearDown() override {
        if (pad) Unplug();
        StopGameWithoutIntro();
        host::CloseWindow();
        AllowPause(false);
    }
};

TEST_F(GamepadTest, APadStartsAGameSteersPausesAndIsUnpluggedAndPluggedAgain) {
    const uint32_t unpluggedBefore = host::PadsUnplugged();
    uint32_t wallStart = 0, gameStart = 0;
    bool closed = false, started = false;
    {
        Player player({
            {0.3, [] { Button(SDL_CONTROLLER_BUTTON_A, true); }},
            {0.4, [] { Button(SDL_CONTROLLER_BUTTON_A, false); }},
            {0.5, [] { Stick(32767); }},
            // A pause by Start and Start, a second long.
            {2.0, [] { Button(SDL_CONTROLLER_BUTTON_START, true); }},
            {2.1, [] { Button(SDL_CONTROLLER_BUTTON_START, false); }},
            {3.0, [] { Button(SDL_CONTROLLER_BUTTON_START, true); }},
            {3.1, [] { Button(SDL_CONTROLLER_BUTTON_START, false); }},
            // Unplugged, a pause; another pad's Start goes on.
            {3.4, [] { Unplug(); }},
            {4.2, [] { Plug(); }},
            {4.4, [] { Button(SDL_CONTROLLER_BUTTON_START, true); }},
            {4.5, [] { Button(SDL_CONTROLLER_BUTTON_START, false); }},
            // Back abandons the game; the window is closed before it ends.
            {4.8, [] { Button(SDL_CONTROLLER_BUTTON_BACK, true); }},
            {5.2,
             [] {
                 SDL_Event quit{};
                 quit.type = SDL_QUIT;
                 SDL_PushEvent(&quit);
             }},
        });
        try {
            started = TitleScreen();
            if (started) {
                wallStart = host::WallMilliseconds();
                gameStart = host::Milliseconds();
                PlayGame();
            }
        } catch (const WindowClosed&) {
            closed = true;
        }
    }
    ASSERT_TRUE(started);
    EXPECT_TRUE(closed);
    EXPECT_EQ(playerX, 555); // the stick slid the ship to the right edge
    EXPECT_TRUE(quitRequested);
    EXPECT_TRUE(gameAbandoned);
    EXPECT_EQ(host::PadsUnplugged(), unpluggedBefore + 1);
    // Two pauses of about a second each, on the running clock only.
    const uint32_t paused =
        (host::WallMilliseconds() - wallStart) - (host::Milliseconds() - gameStart);
    EXPECT_GE(paused, 1500u);
    EXPECT_LE(paused, 3500u);
}

TEST_F(GamepadTest, TheHostsKeysAndPadButtonsComeAsTheGameNamesThem) {
    // Keys from SDL's queue: the arrows slide the ship, the Pause key is a press.
    auto key = [](SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    };
    playerX = 290;
    key(SDL_SCANCODE_RIGHT, true);
    SDL_Delay(2);  // the host reads SDL's queue at most once a millisecond
    ++framesShown; // one frame's worth
    ReadPlayerInput(true);
    EXPECT_EQ(playerX, 298);
    key(SDL_SCANCODE_RIGHT, false);
    key(SDL_SCANCODE_PAUSE, true);
    key(SDL_SCANCODE_PAUSE, false);
    SDL_Delay(2);
    uint16_t press = 0;
    bool found = false;
    while (host::NextKeyPress(press))
        found |= (press & 0xFF) == Scan::Pause;
    EXPECT_TRUE(found);
    // The pad's buttons by name, the trigger past a third of its travel.
    const struct {
        SDL_GameControllerButton button;
        host::PadButton expected;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, host::PadA},
        {SDL_CONTROLLER_BUTTON_B, host::PadB},
        {SDL_CONTROLLER_BUTTON_BACK, host::PadBack},
        {SDL_CONTROLLER_BUTTON_START, host::PadStart},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, host::PadRightShoulder},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, host::PadUp},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, host::PadLeft},
    };
    for (const auto& b : buttons) {
        Button(b.button, true);
        SDL_Delay(2);
        PollPad();
        EXPECT_TRUE(PadDown(b.expected)) << b.expected;
        host::PadButton pressed;
        ASSERT_TRUE(host::NextPadPress(pressed)) << b.expected;
        EXPECT_EQ(pressed, b.expected);
        Button(b.button, false);
        SDL_Delay(2);
        PollPad();
        PollPad();
        EXPECT_FALSE(PadDown(b.expected)) << b.expected;
    }
    Trigger(-20000); // under a third of the travel
    SDL_Delay(2);
    PollPad();
    PollPad();
    EXPECT_FALSE(PadDown(host::PadRightTrigger));
    Trigger(0);
    SDL_Delay(2);
    PollPad();
    EXPECT_TRUE(PadDown(host::PadRightTrigger));
    Trigger(-32768);
    Stick(-32768);
    SDL_Delay(2);
    PollPad();
    PollPad();
    EXPECT_FALSE(PadDown(host::PadRightTrigger));
    PollKeyboard(); // the right arrow is up by now
    EXPECT_EQ(SteerStep(), -8);
}

#else
TEST(GamepadTest, NeedsSdl226) {
    GTEST_SKIP() << "SDL's virtual game controller needs SDL 2.26";
}
#endif

} // namespace
