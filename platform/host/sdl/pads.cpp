// The SDL host's game controllers: every pad attached seen as one, its
// buttons, its left stick and its right trigger (read as a button).
#include "platform/host/host.h"
#include "platform/host/sdl/sdl.h"

#include <algorithm>
#include <vector>

namespace sdl_host {

namespace {

// Opened as they come (plugged in before or during a game); all of them
// count as one pad. Their subsystem starts with the first read of the pad.
bool padsStarted = false;
std::vector<SDL_GameController*> pads;
int16_t padStick = 0;
// The right trigger fires past a third of its travel, and lets go below a sixth.
constexpr int16_t TriggerOn = 10923, TriggerOff = 5461;

int PadButtonOf(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A:
        return host::PadA;
    case SDL_CONTROLLER_BUTTON_B:
        return host::PadB;
    case SDL_CONTROLLER_BUTTON_X:
        return host::PadX;
    case SDL_CONTROLLER_BUTTON_Y:
        return host::PadY;
    case SDL_CONTROLLER_BUTTON_BACK:
        return host::PadBack;
    case SDL_CONTROLLER_BUTTON_START:
        return host::PadStart;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return host::PadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return host::PadRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return host::PadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return host::PadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return host::PadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return host::PadRight;
    default:
        return -1;
    }
}

void OpenPad(int deviceIndex) {
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        SDL_ClearError();
        return;
    }
    if (std::find(pads.begin(), pads.end(), pad) == pads.end()) pads.push_back(pad);
    input.padAttached = true;
}

void ClosePad(SDL_JoystickID id) {
    for (auto it = pads.begin(); it != pads.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) != id) continue;
        SDL_GameControllerClose(*it);
        pads.erase(it);
        // The last one gone lets go of everything; another still in hand keeps it.
        if (pads.empty()) {
            input.PadGone();
            padStick = 0;
        } else {
            ++input.padsUnplugged;
        }
        return;
    }
}

} // namespace

// The pads are looked for from the first read of them on; SDL then reports
// those already plugged in as added.
void StartPads() {
    if (padsStarted) return;
    padsStarted = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) SDL_ClearError();
}

void HandlePadEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        OpenPad(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        ClosePad(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (int b = PadButtonOf(e.cbutton.button); b >= 0) {
            if (e.type == SDL_CONTROLLERBUTTONDOWN)
                input.PadDown(host::PadButton(b));
            else
                input.PadUp(host::PadButton(b));
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            padStick = e.caxis.value;
            input.padLeftX = padStick;
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
            const bool held = (input.padHeld >> host::PadRightTrigger) & 1;
            if (!held && e.caxis.value >= TriggerOn) input.PadDown(host::PadRightTrigger);
            if (held && e.caxis.value < TriggerOff) input.PadUp(host::PadRightTrigger);
        }
        break;
    default:
        break;
    }
}

} // namespace sdl_host

using namespace sdl_host;

// ===========================================================================
namespace host {

bool ReadPad(PadState& pad) {
    StartPads();
    PumpAll(InputPump);
    input.ReadPad(pad);
    return pad.attached;
}

bool NextPadPress(PadButton& button) {
    StartPads();
    PumpAll(InputPump);
    return input.TakePadPress(button);
}

uint32_t PadsUnplugged() {
    return input.padsUnplugged;
}

} // namespace host
