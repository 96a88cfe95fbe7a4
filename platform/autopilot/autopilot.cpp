#include "platform/autopilot/autopilot.h"
#include "platform/host/headless/input.h"

#include <charconv>
#include <string_view>

namespace {

// DirectInput scan codes of the keys the player types.
constexpr int ScanEnter = 28;
constexpr int ScanBackspace = 14;
constexpr int ScanA = 30, ScanU = 22, ScanT = 20, ScanO = 24;
constexpr int ScanSpace = 57;
constexpr int ScanLeftShift = 42;

const std::string EntryName = "AUTO";

// The shot leaves the ship 40 pixels right of its left edge and is 9 wide.
constexpr int ShotCentre = 44;
// The fastest a hand slides the mouse, in pixels per frame.
constexpr int MaxStep = 16;

bool enabled = false;
bool buttonHeld = false;
bool shiftHeld = false; // capitals while typing the name

void HoldShift(bool down) {
    if (down == shiftHeld) return;
    if (down)
        headless::KeyDown(ScanLeftShift);
    else
        headless::KeyUp(ScanLeftShift);
    shiftHeld = down;
}

void HoldButton(bool down) {
    if (down == buttonHeld) return;
    headless::MouseButton(0, down);
    buttonHeld = down;
}

// A click: pressed and let go between two reads, still seen by the next one.
void Click() {
    HoldButton(false);
    headless::MouseButton(0, true);
    headless::MouseButton(0, false);
}

void Tap(int scanCode) {
    headless::KeyDown(scanCode);
    headless::KeyUp(scanCode);
}

// The VALUE of the field `want` (" key=") in fields; "" when it is missing.
// Read in place: the autopilot looks at every frame.
std::string_view Field(std::string_view fields, std::string_view want) {
    auto at = fields.find(want);
    if (at == std::string_view::npos) return {};
    at += want.size();
    return fields.substr(at, fields.find(' ', at) - at);
}

// A whole decimal number (the trace writes them with a '-' sign or none).
bool Number(std::string_view text, long& out) {
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, out);
    return error == std::errc() && end == last;
}

void Steer(std::string_view fields) {
    long x = 0, target = 0;
    if (!Number(Field(fields, " x="), x)) return;
    if (!Number(Field(fields, " target="), target)) target = 320; // nothing to shoot: the middle
    long dx = target - (x + ShotCentre);
    if (dx > MaxStep) dx = MaxStep;
    if (dx < -MaxStep) dx = -MaxStep;
    if (dx != 0) headless::MouseMove(int32_t(dx));
}

int LetterKey(char c) {
    switch (c) {
    case 'A':
        return ScanA;
    case 'U':
        return ScanU;
    case 'T':
        return ScanT;
    case 'O':
        return ScanO;
    default:
        return ScanSpace;
    }
}

// One key a frame: the next letter of the name, Enter once it is whole, or
// Backspace over anything that is not ours.
void TypeName(std::string_view fields) {
    const std::string_view typed = Field(fields, " name=");
    if (typed == EntryName)
        Tap(ScanEnter);
    else if (EntryName.compare(0, typed.size(), typed) == 0)
        Tap(LetterKey(EntryName[typed.size()]));
    else
        Tap(ScanBackspace);
}

} // namespace

namespace autopilot {

void Enable(bool on) {
    if (!on) {
        HoldButton(false);
        HoldShift(false);
    }
    enabled = on;
    buttonHeld = false;
    shiftHeld = false;
}

bool Enabled() {
    return enabled;
}

void Frame(const std::string& scene, const std::string& fields) {
    if (!enabled) return;
    HoldShift(scene == "entry");
    if (scene == "title" || scene == "table") {
        Click();
    } else if (scene == "entry") {
        HoldButton(false);
        TypeName(fields);
    } else if (scene == "game" || scene == "meteor" || scene == "portal" || scene == "taunt") {
        Steer(fields);
        HoldButton(true);
    } else {
        HoldButton(false);
    }
}

} // namespace autopilot
