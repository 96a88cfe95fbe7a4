#include "platform/Pause.h"

#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/Music.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "platform/host/host.h"
#include "platform/replay/replay.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

uint32_t framesShown = 0;
bool gamePaused = false;

namespace {

bool pauseAllowed = false;
int32_t messageFont = -1;

// The window's focus as last seen; a pause asked for by losing it waits for
// the focus before a press can end it. A window that never had the focus
// (no window system to give it) takes presses all the same.
bool wasActive = false;
bool everActive = false;
uint32_t unplugsSeen = 0;

// The volume readout: its text and when it appeared (the running clock, as
// it also shows over a pause).
constexpr uint32_t ReadoutMs = 1000;
constexpr int16_t ReadoutY = 40;
// The pause's band across the middle of the screen: "PAUSED", how to go on
// and how to leave, over the held frame dimmed to a quarter.
constexpr int32_t BandTop = 212, BandBottom = 300;
constexpr int16_t PausedY = 224, GoOnY = 252, LeaveY = 272;
constexpr uint16_t BandEdge = Rgb565(74, 96, 150);
constexpr int32_t VolumeStep = 10;
std::string readout;
uint32_t readoutSince = 0;
// What the overlay covers of the frame, in the order it was covered.
struct Covered {
    Rect rect;
    std::vector<uint16_t> pixels;
};
std::vector<Covered> covered;
size_t coveredCount = 0;

// ---- the game's font ----
constexpr int32_t Cell = 16;

const Surface* MessageFont() {
    if (messageFont < 0 || messageFont > lastSprite || size_t(messageFont) >= spriteTable.size())
        return nullptr;
    return spriteTable[size_t(messageFont)].surface.get();
}

// `text` (capitals, digits, the signs "?!._,:" and spaces) centred across
// `target` at row y in the font's style 0 or 1, each letter's cell keyed as
// the game's own text is.
void DrawMessage(Surface& target, const std::string& text, int16_t y, int32_t style = 0) {
    const Surface* font = MessageFont();
    if (!font) return;
    static const std::string signs = "?!._,:";
    int32_t x = (target.Width() - Cell * int32_t(text.size())) / 2;
    const int32_t band = 2 * Cell * style;
    for (char c : text) {
        int32_t left = -1, top = band;
        if (c >= 'A' && c <= 'Z') left = Cell * (c - 'A');
        if (c >= '0' && c <= '9') left = Cell * (c - '0'), top += Cell;
        if (const size_t sign = signs.find(c); c != '\0' && sign != std::string::npos)
            left = Cell * (10 + int32_t(sign)), top += Cell;
        if (left >= 0 && top + Cell <= font->Height())
            target.BltFast(x, y, *font, {left, top, left + Cell, top + Cell},
                           DDBLTFAST_SRCCOLORKEY);
        x += Cell;
    }
}

// The held frame under the pause's band: dimmed rows edged with a line.
void DrawPauseBand(Surface& target) {
    const int32_t bottom = std::min(BandBottom, target.Height());
    uint16_t* pixels = target.Pixels();
    for (int32_t y = BandTop; y < bottom; ++y) {
        uint16_t* row = pixels + size_t(y) * size_t(target.Pitch());
        for (int32_t x = 0; x < target.Width(); ++x)
            row[x] = y == BandTop || y == bottom - 1 ? BandEdge : uint16_t((row[x] >> 2) & 0x39E7);
    }
}

// How to go on, naming the first pause key the settings give.
std::string GoOnLine() {
    std::string key = settings.pauseKeys.empty() ? "" : KeyNameOf(settings.pauseKeys[0]);
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return (key.empty() ? "" : key + " OR ") + "START OR CLICK TO GO ON";
}

bool ReadoutShowing() {
    return !readout.empty() && host::WallMilliseconds() - readoutSince < ReadoutMs;
}

// ---- the hot keys ----
bool IsPauseKey(int code) {
    return std::find(settings.pauseKeys.begin(), settings.pauseKeys.end(), code) !=
           settings.pauseKeys.end();
}

// Whether `code` is one of the keys of play the settings give.
bool AnyKeyIs(int code) {
    for (const auto* keys : {&settings.leftKeys, &settings.rightKeys, &settings.fireKeys})
        if (std::find(keys->begin(), keys->end(), code) != keys->end()) return true;
    return false;
}

// M, -, = and the keypad's - and +: the volume is set, kept in the settings
// file and shown, unless the player has made the key a key of play. False
// for any other key.
bool VolumeKey(int code) {
    if (AnyKeyIs(code)) return false;
    if (code == Scan::M) {
        settings.muted = !settings.muted;
    } else if (code == Scan::Minus || code == Scan::KeypadMinus || code == Scan::Equals ||
               code == Scan::KeypadPlus) {
        const int32_t step =
            code == Scan::Minus || code == Scan::KeypadMinus ? -VolumeStep : VolumeStep;
        settings.volume = std::clamp(settings.volume + step, 0, 100);
        settings.muted = false;
    } else {
        return false;
    }
    ApplySoundVolume();
    // A replay's keys are its player's, not this one's settings.
    if (!replay::PlayingBack()) SaveSoundSettings();
    readout = settings.muted ? "MUTED" : "VOLUME " + std::to_string(settings.volume);
    readoutSince = host::WallMilliseconds();
    return true;
}

// N switches the music off and on (kept in the settings file, and shown),
// unless the player has made it a key of play. False for any other key.
bool MusicKey(int code) {
    if (code != Scan::N || AnyKeyIs(code)) return false;
    ToggleMusic();
    if (!replay::PlayingBack()) SaveMusicSetting();
    readout = MusicOn() ? "MUSIC ON" : "MUSIC OFF";
    readoutSince = host::WallMilliseconds();
    return true;
}

void HotKey(int code) {
    if (!VolumeKey(code)) MusicKey(code);
}

// Keeps what lies in r (clipped to the frame) before the overlay covers it;
// the part kept, or null when r lies wholly off the frame.
const Rect* Cover(const Surface& frame, Rect r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, frame.Width());
    r.bottom = std::min(r.bottom, frame.Height());
    if (r.left >= r.right || r.top >= r.bottom) return nullptr;
    if (coveredCount == covered.size()) covered.emplace_back();
    Covered& c = covered[coveredCount++];
    c.rect = r;
    const int32_t w = r.right - r.left;
    c.pixels.resize(size_t(w) * size_t(r.bottom - r.top));
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::copy_n(frame.Pixels() + size_t(y) * size_t(frame.Pitch()) + size_t(r.left), w,
                    c.pixels.data() + size_t(y - r.top) * size_t(w));
    return &c.rect;
}

// ---- the pause ----
void ShowHeld(Surface& held) {
    replay::Scene("pause");
    if (host::Tracing()) host::SetTrace("pause", "");
    const bool overlaid = DrawOverlay(held);
    const Surface& shown = held;
    if (host::Present(shown.Pixels(), shown.Width(), shown.Height(), shown.Pitch()) ==
        DDERR_SURFACELOST)
        host::RestoreSurfaces();
    const bool checkpoint = replay::active && replay::FrameShown(shown.Pixels(), shown.Width(),
                                                                 shown.Height(), shown.Pitch());
    if (overlaid) RemoveOverlay(held);
    if (checkpoint)
        replay::Checkpoint(
            PictureDigest(shown.Pixels(), shown.Width(), shown.Height(), shown.Pitch()));
}

// The game stands still: its clock, its sounds and its picture, with the
// mouse given back, until a fresh press of a pause key, Start or a click
// (once the window has the focus again, if it lost it). Esc or the pad's
// Back goes on too, and the game sees it pressed as it would in play.
void HoldWhilePaused() {
    gamePaused = true;
    host::HoldClock(true);
    PauseSounds(true);
    UnacquireMouse();
    Surface held = *backBuffer;
    DrawPauseBand(held);
    DrawMessage(held, "PAUSED", PausedY, 1);
    DrawMessage(held, GoOnLine(), GoOnY);
    DrawMessage(held, "ESC LEAVES THE GAME", LeaveY);
    bool leave = false;
    for (bool resume = false; !resume;) {
        host::WaitVerticalBlank();
        PumpMessages();
        const bool active = replay::WindowActive();
        everActive = everActive || active;
        // What is pressed while the window is away is not the player's to us.
        const bool counts = active || !everActive;
        uint16_t press;
        while (replay::NextKeyPress(press)) {
            if (!counts) continue;
            const int code = press & 0xFF;
            if (IsPauseKey(code))
                resume = true;
            else if (code == Scan::Esc)
                resume = leave = true;
            else
                HotKey(code);
        }
        host::PadButton button;
        while (replay::NextPadPress(button)) {
            if (counts && button == host::PadStart) resume = true;
            if (counts && button == host::PadBack) resume = leave = true;
        }
        while (replay::NextClick())
            if (counts) resume = true;
        if (!resume) ShowHeld(held);
    }
    wasActive = replay::WindowActive();
    unplugsSeen = replay::PadsUnplugged();
    IgnoreHeldButton();
    ForgetLatchedInput();
    if (leave) LatchKeyPress(Scan::Esc);
    PauseSounds(false);
    host::HoldClock(false);
    gamePaused = false;
}

} // namespace

void AllowPause(bool allowed) {
    pauseAllowed = allowed;
}

void SetMessageFont(int32_t spriteId) {
    messageFont = spriteId;
}

bool DrawOverlay(Surface& frame) {
    const bool replayMark = replay::PlayingBack();
    const bool showing = ReadoutShowing();
    coveredCount = 0;
    if (!showing && !replayMark) return false;
    if (showing) {
        const int32_t x = (frame.Width() - Cell * int32_t(readout.size())) / 2;
        Cover(frame, Rect{x, ReadoutY, x + Cell * int32_t(readout.size()), ReadoutY + Cell});
        DrawMessage(frame, readout, ReadoutY);
    }
    if (replayMark) {
        const Rect mark{replay::MarkLeft, replay::MarkTop, replay::MarkRight, replay::MarkBottom};
        if (const Rect* r = Cover(frame, mark))
            replay::DrawMark(frame.PixelsWithin(*r), frame.Width(), frame.Height(), frame.Pitch());
    }
    return true;
}

void RemoveOverlay(Surface& frame) {
    // Last covered first: where two overlap, the first keeps the frame's own.
    for (size_t i = coveredCount; i > 0; --i) {
        const Covered& c = covered[i - 1];
        const int32_t w = c.rect.right - c.rect.left;
        uint16_t* pixels = frame.PixelsWithin(c.rect);
        for (int32_t y = c.rect.top; y < c.rect.bottom; ++y)
            std::copy_n(c.pixels.data() + size_t(y - c.rect.top) * size_t(w), w,
                        pixels + size_t(y) * size_t(frame.Pitch()) + size_t(c.rect.left));
    }
    coveredCount = 0;
}

PauseWatch WatchedForPause() {
    return {wasActive, everActive, unplugsSeen};
}

void WatchForPause(const PauseWatch& watch) {
    wasActive = watch.wasActive;
    everActive = watch.everActive;
    unplugsSeen = watch.unplugsSeen;
}

void AfterPresent() {
    ++framesShown;
    bool wanted = false;
    // While a name is typed its keys and the pad's buttons are the typist's.
    if (!typing) {
        uint16_t press;
        while (replay::NextKeyPress(press)) {
            const int code = press & 0xFF;
            if (IsPauseKey(code))
                wanted = true;
            else
                HotKey(code);
        }
        host::PadButton button;
        while (replay::NextPadPress(button))
            if (button == host::PadStart) wanted = true;
    }
    // Clicks matter only to a pause: one made before it never ends it.
    while (replay::NextClick()) {
    }
    const bool active = replay::WindowActive();
    if (wasActive && !active) wanted = true;
    wasActive = active;
    everActive = everActive || active;
    const uint32_t unplugs = replay::PadsUnplugged();
    if (unplugs > unplugsSeen) wanted = true;
    unplugsSeen = unplugs;
    if (wanted && pauseAllowed && backBuffer) HoldWhilePaused();
}
