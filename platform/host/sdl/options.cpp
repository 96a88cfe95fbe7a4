// The SDL host's options: the window's --scale and the replays' --no-record,
// --replay and --verify, taken out of the command line before the game sees it.
#include "platform/EscapedText.h"
#include "platform/host/host.h"
#include "platform/host/sdl/sdl.h"
#include "platform/replay/replay_run.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sdl_host;

// ===========================================================================
namespace host {

std::vector<std::string> Start(int argc, char** argv) {
    // The event queue needs no display; the window comes later. The clock
    // (SDL_GetTicks, SDL_Delay) needs no timer subsystem: that one is for
    // SDL_AddTimer, which the game never calls, and its thread alone would
    // slow the video start that follows by several milliseconds.
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        throw std::invalid_argument(std::string("SDL could not start: ") + SDL_GetError());
    std::atexit(SDL_Quit); // gives the desktop back however the program ends
    CloseOnHangUp();
    std::vector<std::string> rest;
    std::string replayPath;
    bool verify = false, noRecord = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        if (arg == "--verify" || arg == "--no-record") {
            (arg == "--verify" ? verify : noRecord) = true;
            continue;
        }
        if (arg == "--replay" || arg.rfind("--replay=", 0) == 0) {
            if (arg == "--replay" && i + 1 >= argc)
                throw std::invalid_argument("--replay needs a file");
            replayPath = arg == "--replay" ? argv[++i] : arg.substr(9);
            continue;
        }
        if (arg == "--scale") {
            if (i + 1 >= argc) throw std::invalid_argument("--scale needs a value (1 to 4)");
            value = argv[++i];
        } else if (arg.rfind("--scale=", 0) == 0) {
            value = arg.substr(8);
        } else {
            rest.push_back(arg);
            continue;
        }
        if (value.size() != 1 || value[0] < '1' || value[0] > '4')
            throw std::invalid_argument("--scale: '" + EscapedText(value) +
                                        "' is not 1, 2, 3 or 4");
        windowScale = value[0] - '0';
    }
    // Every game is kept as a replay unless told otherwise; a replay is watched.
    if (!replayPath.empty())
        replay::PlayBack(replayPath, true, verify);
    else if (verify)
        throw std::invalid_argument("--verify needs --replay FILE");
    else if (!noRecord)
        replay::RecordEveryGame(replay::DefaultFolder());
    return rest;
}

const char* OptionsHelp() {
    return "Window:\n"
           "  --scale N            open the window at N times 640 x 480 (N from 1 to 4,\n"
           "                       default 1), the picture enlarged by whole pixels; a\n"
           "                       size the screen cannot hold is lowered, with a warning\n"
           "  Alt+Enter            switch between the window and full screen while playing\n"
           "\n"
           "Replays (every game is kept in $XDG_DATA_HOME/zorvane/replays, or\n"
           "~/.local/share/zorvane/replays, as YYYYMMDD-HHMMSS-SCORE.zvr: the best 10 by\n"
           "score and the last 20):\n"
           "  --no-record          keep no replay of this run's games\n"
           "  --replay FILE        watch the replay FILE at its recorded pace instead of\n"
           "                       playing: Esc ends it, Space pauses, F runs it at four\n"
           "                       times the speed; the high-score table is not written\n"
           "  --verify             with --replay: exit 0 when it ends exactly as recorded,\n"
           "                       else 1 with the frame where it departs\n"
           "\n"
           "Environment:\n"
           "  ZORVANE_MESSAGEBOX=stderr  write error messages to stderr only, never show\n"
           "                       them in a dialog box\n";
}

} // namespace host
