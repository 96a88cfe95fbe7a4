// The web host's options: how the page's address asks the game to run
// (web/pre.js turns ?script=FILE, &clock=MS, &daytime=SECONDS, &until=N,
// ?trace and ?record=FILE into the command line, web/hall.js ?replay=URL).
#include "platform/host/host.h"
#include "platform/host/web/web.h"
#include "platform/replay/replay_run.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace web_host {

bool scripted = false;
bool tracing = false;
int32_t untilFrame = 0;

} // namespace web_host

using namespace web_host;

// ===========================================================================
namespace host {

std::vector<std::string> Start(int argc, char** argv) {
    std::vector<std::string> rest;
    std::string recordPath;
    std::string replayPath; // the watched replay, fetched into the page's memory (web/hall.js)
    // A page's script is read first: one that cannot be used is all the page says.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--script") {
            scripted = true;
            LoadScript(argv[i + 1]);
        }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--script" && i + 1 < argc) {
            ++i;
        } else if (arg == "--trace") {
            tracing = true;
        } else if (arg == "--record") {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a file");
            recordPath = argv[++i];
        } else if (arg == "--replay") {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a file");
            replayPath = argv[++i];
        } else if (arg == "--clock" || arg == "--daytime" || arg == "--until") {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--clock")
                clockMs = uint32_t(OptionNumber(arg, value, 0, UINT32_MAX));
            else if (arg == "--daytime")
                daytimeBase = int32_t(OptionNumber(arg, value, 0, SecondsPerDay - 1));
            else
                untilFrame = int32_t(OptionNumber(arg, value, 1, INT32_MAX));
        } else {
            rest.push_back(arg);
        }
    }
    // Emscripten starts with every permission masked, which would make the
    // player's new files unreadable; a desktop's usual mask instead.
    ::umask(022);
    // The packed archive is the installed game's: the player's scores go to
    // their own table, which the page keeps in IndexedDB.
    const std::string library = ExecutableFolder() + "/data.lib";
    if (::chmod(library.c_str(), 0444) != 0)
        std::fprintf(stderr, "zorvane: %s cannot be made read-only: %s\n", library.c_str(),
                     std::strerror(errno));
    ReplaceDamagedTable();
    // ---- replays: watched, or every game kept (web/hall.js) ----
    // A replay is watched at its own pace, with the viewer's keys, as in the
    // window; otherwise every game is kept, as the window keeps them.
    if (!replayPath.empty())
        replay::PlayBack(replayPath, true, false);
    else if (!recordPath.empty())
        replay::RecordFirstGame(recordPath);
    else
        replay::RecordEveryGame(replay::DefaultFolder());
    // ---- end of replays ----
    lastTurn = Now();
    // A script's frame-0 steps act before anything runs.
    if (scripted) RunScriptUpTo(0);
    return rest;
}

const char* OptionsHelp() {
    return "Web page (options in the page's address):\n"
           "  ?script=FILE         play FILE's scripted input (as zorvane-headless --script)\n"
           "                       on a virtual clock; with it &clock=MS, &daytime=SECONDS\n"
           "                       and &until=N as zorvane-headless has them\n"
           "  ?trace               write one line per presented frame to the console\n"
           "  ?record=FILE         record the first game into FILE in the page's memory\n"
           "                       (as zorvane-headless --record; read it out with FS.readFile);\n"
           "                       without it every game is kept in the page's replays folder\n"
           "  ?replay=URL          watch the replay at URL at its recorded pace (Space pauses,\n"
           "                       F runs it four times as fast, Esc ends it)\n";
}

} // namespace host
