// The input script language of the headless host (zorvane-headless --script)
// and of a scripted web page (?script=FILE): one language, read here for both.
//
// A script is lines "FRAME ACTION [ARG]"; '#' starts a comment, blank lines
// are skipped. FRAME is a whole number >= 0: frame 0's actions take effect
// before anything runs, frame N's right after frame N is presented, in the
// order written. The actions:
//   move DX               relative mouse motion; any length of digits, held at
//                         the ends of the 32-bit range
//   down left, up left    the left mouse button
//   down KEY, up KEY      a key (KeyCode) or a pad's button (PadButtonCode)
//   focus out, focus in   the window loses or regains the input focus
//   pad in, pad out       a game controller plugged in or out
//   stick X               the pad's left stick, -32768 (left) to 32767 (right)
//   close                 a window-close request
// What each action does is the running host's: it takes the steps in order
// with a Cursor and acts on each itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace script {

enum class Action {
    Move,
    ButtonDown,
    ButtonUp,
    KeyDown,
    KeyUp,
    Focus,
    Close,
    Pad,
    Stick,
    PadDown,
    PadUp
};

// One action of a script. `value`: the motion (Move), the button (ButtonDown
// and ButtonUp: 0, the left one), the scan code (KeyDown, KeyUp), 1 for in
// and 0 for out (Focus, Pad), the stick's position (Stick), the pad's button
// (PadDown, PadUp: host::PadButton's order).
struct Step {
    int32_t frame;
    Action action;
    int32_t value;
};

// The steps of a script, sorted by frame, the file's order kept within one.
// Throws std::invalid_argument naming the line (at most 200 characters of it)
// for a malformed one.
std::vector<Step> Parse(const std::string& text);

// The text of the script file at `path`, refused (std::invalid_argument,
// "--script: 'PATH' ...") unless it is a regular file of at most 16 MB; a
// FIFO with no writer is refused at once rather than waited for.
std::string ReadFile(const std::string& path);

// The DirectInput scan code of a key's name: esc, enter, backspace, space,
// lshift, rshift, lctrl, rctrl, arrowleft, arrowright, arrowup, arrowdown,
// pause, minus, equals, kpminus, kpplus, a-z (by their place on a US
// keyboard), 0-9 (the digit keys), kp0-kp9, or a scan code of two or three
// digits up to 255 ("01" is Esc, "57" Space); -1 for any other name.
int KeyCode(const std::string& name);
// host::PadButton of a pad button's name: pad-a, pad-b, pad-x, pad-y,
// pad-back, pad-start, pad-lb, pad-rb, pad-up, pad-down, pad-left,
// pad-right, pad-rt (the right trigger); -1 for any other name.
int PadButtonCode(const std::string& name);

// The lines of --help that describe --script FILE and its language.
const char* HelpLines();

// The steps of a loaded script, taken in order as the frames go by.
struct Cursor {
    std::vector<Step> steps;
    size_t next = 0;

    // The next step due by `frame` (its frame <= frame), taken; false when none is.
    bool Due(int32_t frame, Step& step) {
        if (next >= steps.size() || steps[next].frame > frame) return false;
        step = steps[next++];
        return true;
    }
    // Whether a step is still to come before the frame the run closes on
    // (`until`; 0: none).
    bool Left(int32_t until) const {
        return next < steps.size() && (until <= 0 || steps[next].frame <= until);
    }
    // The next step, whatever its frame, if one is Left(until); taken.
    bool TakeNext(int32_t until, Step& step) {
        if (!Left(until)) return false;
        step = steps[next++];
        return true;
    }
};

} // namespace script
