// The headless host's options (zorvane-headless's own, taken out of the
// command line before the game sees it) and a fresh host for each test.
#include "platform/host/headless/clock.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/state.h"
#include "platform/host/host.h"

#include "platform/EscapedText.h"
#include "platform/MixDown.h"
#include "platform/autopilot/autopilot.h"
#include "platform/replay/replay_run.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace headless::state;

// ===========================================================================
namespace host {

// Sorts the command line in one pass into the host's own options and the rest, which it returns in
// order and without the program's name. The clock, the time of day, the closing frame, the audio
// file and the screenshots take effect as they are met. The script, trace, record and replay paths
// wait until the loop ends, because some combinations are refused and the order on the command
// line must not matter to that. Bad usage throws std::invalid_argument. Reset puts the state back
// for another run in the same process.
std::vector<std::string> Start(int argc, char** argv) {
    std::vector<std::string> rest;
    std::string scriptPath, tracePath, recordPath, replayPath;
    bool verify = false, noRecord = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Matched whole, since it takes no value: "--autopilot=1" falls through to the option
        // table and is refused as unknown.
        if (arg == "--autopilot") {
            autopilot::Enable(true);
            continue;
        }
        if (arg == "--verify" || arg == "--no-record") {
            (arg == "--verify" ? verify : noRecord) = true;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // Only the first '=' splits, so "--screenshot=3=a.bmp" becomes the name "--screenshot" and
        // the value "3=a.bmp". An argument without the leading "--" is never split, whatever it
        // holds.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        // Every name here takes a value and needs a branch in the chain below; without one, its
        // value would be consumed and silently dropped.
        static const char* options[] = {"--clock",  "--daytime",    "--script", "--until",
                                        "--trace",  "--screenshot", "--scale",  "--record",
                                        "--replay", "--audio"};
        if (std::find_if(std::begin(options), std::end(options),
                         [&](const char* o) { return name == o; }) == std::end(options)) {
            // A mistyped option ("--untill") would otherwise go to the game,
            // which ignores it, and the run would never end.
            if (arg.rfind("--", 0) == 0 && arg != "--help" && arg != "--version")
                throw std::invalid_argument("unknown option '" + arg + "' (see --help)");
            rest.push_back(arg);
            continue;
        }
        // Tests the flag and not an empty value, so "--scale=" does not swallow the argument after
        // it. A separate value is taken as it stands, even when it begins with "--".
        if (!inlineValue) {
            if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
            value = argv[++i];
        }
        if (name == "--clock") {
            headless::SetClock(uint32_t(OptionNumber(name, value, 0, UINT32_MAX)));
        } else if (name == "--daytime") {
            // The largest value passed as the limit is 86399, the last second before midnight.
            headless::SetDaytime(OptionNumber(name, value, 0, SecondsPerDay - 1));
        } else if (name == "--script") {
            scriptPath = value;
        } else if (name == "--until") {
            // Starts at 1 because an untilFrame of 0 means that the run is never closed by frame
            // count.
            headless::SetUntil(OptionNumber(name, value, 1, INT32_MAX));
        } else if (name == "--trace") {
            tracePath = value;
        } else if (name == "--record") {
            recordPath = value;
        } else if (name == "--replay") {
            replayPath = value;
        } else if (name == "--audio") {
            if (std::string why; !mixdown::Open(value, why))
                throw std::invalid_argument("--audio: cannot write '" + value + "': " + why);
        } else if (name == "--scale") {
            // The window's size, checked like the SDL host's; nothing here to scale.
            (void)OptionNumber(name, value, 1, 4);
        } else if (name == "--screenshot") {
            // The first '=' ends the frame number, so "10=a=b.bmp" writes frame 10 to "a=b.bmp". A
            // value with no '=', or with nothing after it as in "10=", is refused.
            auto eq = value.find('=');
            if (eq == std::string::npos || eq + 1 == value.size())
                throw std::invalid_argument("--screenshot wants N=FILE, not '" +
                                            EscapedText(value) + "'");
            // Each use adds to the list, whereas a repeated --trace or --script replaces the path
            // given before.
            AddScreenshot(OptionNumber(name, value.substr(0, eq), 1, INT32_MAX),
                          value.substr(eq + 1));
        }
    }
    // A replay brings its own input, and is verified only once it has ended.
    if (!replayPath.empty()) {
        // Refused even when --no-record is also given, as that flag is looked at only without a
        // replay.
        if (!recordPath.empty())
            throw std::invalid_argument("--replay and --record cannot go together");
        if (!scriptPath.empty() || autopilot::Enabled())
            throw std::invalid_argument("--replay plays the replay's own input: --script and "
                                        "--autopilot cannot go with it");
        if (verify && untilFrame > 0)
            throw std::invalid_argument("--verify plays the replay to its end: --until cannot "
                                        "go with it");
        replay::PlayBack(replayPath, false, verify);
    } else if (verify) {
        throw std::invalid_argument("--verify needs --replay FILE");
    } else if (!recordPath.empty() && !noRecord) {
        // --no-record wins over --record wherever the two stand on the command line.
        replay::RecordFirstGame(recordPath);
    }
    // The program itself never looks back at a frame: copying each one would
    // cost about a third of a run's time.
    headless::KeepFrames(false);
    // Read everything before anything runs, so a bad script stops the run at once.
    if (!scriptPath.empty()) headless::LoadScript(script::ReadFile(scriptPath));
    // Opened after the script has been parsed: opening empties an existing file, so a malformed
    // script leaves an earlier trace as it was.
    if (!tracePath.empty()) OpenTrace(tracePath);
    // A run of the program never hangs waiting for a frame.
    stallWatch = true;
    // The 5000 ms allowed without a frame are counted from here.
    lastFrameAt = elapsedMs;
    return rest;
}

// The text is built on the first call and kept in a static, so the returned pointer stays valid
// after the call. The defaults and ranges in it are typed by hand and must follow the parsing in
// Start.
const char* OptionsHelp() {
    static const std::string help =
        std::string(
            "Headless host options (zorvane-headless: no window, no sound, a virtual clock):\n"
            "  --clock MS           start the virtual millisecond clock at MS (default 1000000)\n"
            "  --daytime SECONDS    start the virtual time of day at SECONDS after midnight\n"
            "                       (default 43200)\n") +
        script::HelpLines() +
        "  --autopilot          a built-in player clicks, steers, fires and types a name\n"
        "  --until N            after frame N (1 or more), close the window\n"
        "  --trace FILE         one line per presented frame: frame=N t=MS scene=NAME ...\n"
        "                       (MS: the game's clock, which stands still while paused;\n"
        "                       paused frames are scene=pause, one every 1/60 s)\n"
        "  --screenshot N=FILE  after frame N, write the back buffer as a 24-bit BMP\n"
        "                       (may be given several times)\n"
        "  --scale N            the window's scale (1 to 4): checked, and changes nothing\n"
        "  --audio FILE         write the run's mix as a window's sound device would\n"
        "                       play it, in the game's time, to FILE (a 22050 Hz\n"
        "                       16-bit stereo WAV)\n"
        "  --record FILE        record the run's first game into FILE, as the window\n"
        "                       records every game (--no-record: nothing, the default)\n"
        "  --replay FILE        play the replay FILE instead of the title's games, as fast\n"
        "                       as the machine draws, with --trace, --screenshot and\n"
        "                       --until as usual (its input is its own: no --script or\n"
        "                       --autopilot); the trace's t= is the clock the game read\n"
        "  --verify             with --replay: exit 0 when it ends exactly as recorded\n"
        "                       (score, stage, frames), else 1, naming the first frame\n"
        "                       whose picture departs from the one recorded\n"
        "Any other option starting with -- is refused (exit status 2).\n";
    return help.c_str();
}

} // namespace host

// ===========================================================================
namespace headless {

// Also undoes what Start leaves behind: frames are kept again for LastFrame, the stall watch is
// off, the trace file is closed and the screenshots still asked for are forgotten.
void Reset() {
    ResetClock();
    ResetScript();
    ResetInput();
    ResetPresent();
    ResetTrace();
    ResetAudio();
    // Left on, the built-in player would go on acting after each frame that Present takes in the
    // next test.
    autopilot::Enable(false);
    replay::Off();
}

} // namespace headless
