/*
 * Turns the program's arguments into a CommandLine that says whether to play, show the help or the
 * version, or refuse. The game's options are cut from a copy of the argument list, the settings
 * are loaded and overridden with what was found, and what is left goes to the host's start-up. The
 * order matters: overrides must follow the loading, and the loading must come before the host
 * starts, because the settings' scale is passed to it as an option. A bad option comes back as
 * text in refusal, before any settings are loaded.
 */
#include "shell/CommandLine.h"

#include "platform/EscapedText.h"
#include "platform/Music.h"
#include "platform/Settings.h"
#include "platform/hall/HallClient.h"
#include "platform/host/host.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// Takes --volume N (or --volume=N) out of the command line into `volume`;
// false with a message for a missing or bad value.
bool TakeVolume(std::vector<char*>& argv, int& volume, std::string& error) {
    // Index 0 is the program's name and is skipped. A repeated option is taken out as well, and
    // the last one wins.
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string arg = argv[i];
        std::string value;
        size_t taken = 1;
        if (arg == "--volume") {
            // The next argument is taken whatever it looks like: --volume -fs fails for a bad
            // value, not for a missing one.
            if (i + 1 >= argv.size()) {
                error = "--volume needs a value (0 to 100)";
                return false;
            }
            value = argv[i + 1];
            taken = 2;
        } else if (arg.rfind("--volume=", 0) == 0) {
            value = arg.substr(9);
        } else {
            continue;
        }
        // 100 and 007 pass, 101 fails on its range and 1000 on its length. The lambda takes an
        // unsigned char because isdigit is undefined for negative values, which a plain char above
        // 127 may become.
        const bool digits = !value.empty() && value.size() <= 3 &&
                            std::all_of(value.begin(), value.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
        // stoi throws on text without digits, so it must come second here; three digits at most
        // also keep it from overflowing.
        if (!digits || std::stoi(value) > 100) {
            error = "--volume: '" + EscapedText(value) + "' is not a whole number from 0 to 100";
            return false;
        }
        volume = std::stoi(value);
        argv.erase(argv.begin() + ptrdiff_t(i), argv.begin() + ptrdiff_t(i + taken));
        // The next argument has moved into slot i, so step back before the loop steps on. With
        // zorvane --volume 30 -fs, erasing slots 1 and 2 puts -fs at 1, and i goes to 0 and back
        // to 1.
        --i;
    }
    return true;
}

// Takes every `flag` out of the command line; true when there was one.
bool TakeFlag(std::vector<char*>& argv, const std::string& flag) {
    // remove_if moves the kept arguments forward and returns their new end, so anything beyond it
    // means the flag was there. An empty list has no program name to step over, hence the 0.
    const auto kept = std::remove_if(argv.begin() + (argv.empty() ? 0 : 1), argv.end(),
                                     [&](const char* a) { return flag == a; });
    const bool found = kept != argv.end();
    argv.erase(kept, argv.end());
    return found;
}

// Takes --hall URL (or --hall=URL) out of the command line: `given` when
// there is one, an empty URL meaning no hall; false with a message for a
// missing value or an address the game cannot send to.
bool TakeHall(std::vector<char*>& argv, bool& given, std::string& url, std::string& error) {
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string arg = argv[i];
        size_t taken = 1;
        if (arg == "--hall") {
            if (i + 1 >= argv.size()) {
                error = "--hall needs an address (http:// or https://), or '' for none";
                return false;
            }
            url = argv[i + 1];
            taken = 2;
        } else if (arg.rfind("--hall=", 0) == 0) {
            url = arg.substr(7);
        } else {
            continue;
        }
        // An empty address skips the check, being the way to ask for no hall. A non-empty answer
        // from CheckUrl is the reason for refusing.
        if (const std::string why = url.empty() ? "" : hall::CheckUrl(url); !why.empty()) {
            error = "--hall: '" + EscapedText(url) + "': " + why;
            return false;
        }
        // Tells --hall '' from no --hall at all, since url is empty in both cases.
        given = true;
        argv.erase(argv.begin() + ptrdiff_t(i), argv.begin() + ptrdiff_t(i + taken));
        --i;
    }
    return true;
}

// Matches the bare option or the option followed by =, so --scale and --scale=2 count but --scaled
// does not.
bool HasOption(const std::vector<char*>& argv, const std::string& option) {
    return std::any_of(argv.begin() + (argv.empty() ? 0 : 1), argv.end(), [&](const char* a) {
        const std::string arg = a;
        return arg == option || arg.rfind(option + "=", 0) == 0;
    });
}

} // namespace

// The name the program was started under, without its folder.
std::string ProgramName(int argc, char** argv) {
    std::string name = argc > 0 && argv[0] && *argv[0] ? argv[0] : "zorvane";
    // /usr/bin/zorvane gives zorvane. A name ending in a slash is kept whole, since cutting it
    // would leave nothing.
    if (auto slash = name.rfind('/'); slash != std::string::npos && slash + 1 < name.size())
        name.erase(0, slash + 1);
    return name;
}

void PrintHelp(const std::string& program) {
    std::printf("Usage: %s [OPTION]...\n"
                "\n"
                "Zorvane, a 2-D arcade space shooter. Slide your ship with the mouse, fire\n"
                "with the left button and clear wave after wave of the Vexan's fleet.\n"
                "\n"
                "Controls (mouse, keyboard and game controller together):\n"
                "  mouse left/right     move the ship; also Left/Right or A/D (8 pixels a\n"
                "                       frame), the pad's left stick or d-pad\n"
                "  left mouse button    fire (one shot in flight at a time), held to fire\n"
                "                       again; also Space or Ctrl, the pad's A, right\n"
                "                       shoulder or right trigger\n"
                "  click, Enter, Space  start a game on the title screen, skip the score\n"
                "                       table (also the pad's A or Start)\n"
                "  P, Pause             pause and go on (also the pad's Start, or a click\n"
                "                       to go on); losing the window's focus or unplugging\n"
                "                       the pad pauses too\n"
                "  M, -, =              mute and unmute, volume down and up by 10 (also\n"
                "                       the keypad's - and +)\n"
                "  N                    music off and on (in play, at the title and the\n"
                "                       table; not while you type your name)\n"
                "  keyboard             type your name for a new high score, Enter to end;\n"
                "                       with the pad: up/down pick a letter, right or A take\n"
                "                       it, left or B delete, Start end\n"
                "  Esc                  abandon the game (no name asked, no score kept),\n"
                "                       in a pause too; on the title screen, quit (also the\n"
                "                       pad's Back)\n"
                "  H                    on the title screen, the hall of fame's table (with\n"
                "                       a hall set; also the pad's Y)\n"
                "\n"
                "Options:\n"
                "  -fs                  play full screen (it counts anywhere in the command\n"
                "                       line, in any letter case); without it, in a window\n"
                "  --volume N           the volume for this run, 0 to 100 (default 100, or\n"
                "                       the settings file's)\n"
                "  --no-music           no music this run (N turns it on)\n"
                "  --hall URL           send this run's games to the hall of fame at URL\n"
                "                       (http:// or https://); --hall '' sends nothing\n"
                "                       (default: the settings file's hall, else none)\n"
                "  -h, --help           show this text and quit\n"
                "  --version            show the version and quit\n"
                "Any other argument is ignored, with a warning.\n"
                "\n"
                "Settings: $XDG_CONFIG_HOME/zorvane/zorvane.conf (~/.config/zorvane/zorvane.conf\n"
                "when XDG_CONFIG_HOME is unset), 'key = value' lines and '#' comments:\n"
                "volume (0-100), muted, music (yes or no), music_volume (0-100), scale\n"
                "(1-4), fullscreen (yes or no), the keys of left, right, fire and pause (SDL\n"
                "key names, comma-separated), hall (the hall of fame's address) and name\n"
                "(for games that end without a name typed; up to 10 characters). The game\n"
                "writes volume, muted and music when you change them with the keys; an\n"
                "option on the command line wins over the file for that run.\n",
                program.c_str());
    // Null or empty help from the host prints nothing, not even the blank line before it.
    const char* hostHelp = host::OptionsHelp();
    if (hostHelp && *hostHelp) std::printf("\n%s", hostHelp);
    std::printf("\n"
                "Exit status: 0 when you quit or close the window, 1 when something failed\n"
                "(the message says what), 2 for a bad command line.\n");
}

// "-fs" anywhere in an argument, in any letter case, is the full-screen switch.
bool IsFullScreenSwitch(std::string arg) {
    // arg is a copy, so lowering it in place leaves the caller's text as it was.
    std::transform(arg.begin(), arg.end(), arg.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return arg.find("-fs") != std::string::npos;
}

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    // The settings file first: what it says stands unless the command line
    // says otherwise. --volume, --no-music and --hall are the game's; the
    // window's scale and full screen go in as the options they stand for.
    std::vector<char*> commandLine(argv, argv + argc);
    // -1 stands for no --volume, as 0 is a volume one may ask for.
    int volume = -1;
    if (!TakeVolume(commandLine, volume, line.refusal)) {
        line.what = CommandLine::Refused;
        return line;
    }
    const bool noMusic = TakeFlag(commandLine, "--no-music");
    bool hallGiven = false;
    std::string hallUrl;
    if (!TakeHall(commandLine, hallGiven, hallUrl, line.refusal)) {
        line.what = CommandLine::Refused;
        return line;
    }
    LoadSettings();
    // An empty hallUrl replaces the file's hall too, which is how --hall '' sends nothing.
    if (hallGiven) settings.hall = hallUrl;
    // Asking for a volume also unmutes, or a muted setting in the file would keep the run silent.
    if (volume >= 0) {
        settings.volume = volume;
        settings.muted = false;
    }
    if (noMusic) TurnMusicOffForRun();
    // Must outlive the call of host::Start: the list holds a bare pointer to its characters.
    std::string scaleOption = "--scale=" + std::to_string(settings.scale);
    // A scale of 1 is not passed on. Another goes in right after the program's name, unless the
    // command line has its own.
    if (settings.scale != 1 && !HasOption(commandLine, "--scale"))
        commandLine.insert(commandLine.begin() + (commandLine.empty() ? 0 : 1), scaleOption.data());
    try {
        line.args = host::Start(int(commandLine.size()), commandLine.data());
    } catch (const std::exception& e) {
        line.what = CommandLine::Refused;
        line.refusal = e.what();
        return line;
    }
    // Added only when no argument asks for it already, so the switch is not doubled.
    if (settings.fullscreen && std::none_of(line.args.begin(), line.args.end(), IsFullScreenSwitch))
        line.args.push_back("-fs");
    // The first of the two met wins: --version --help shows the version. Either one returns before
    // ignored is filled, so no argument is listed there.
    for (const std::string& a : line.args) {
        if (a == "--help" || a == "-h") {
            line.what = CommandLine::ShowHelp;
            return line;
        }
        if (a == "--version") {
            line.what = CommandLine::ShowVersion;
            return line;
        }
    }
    // The game plays on whatever else it is given.
    for (const std::string& a : line.args)
        if (!IsFullScreenSwitch(a)) line.ignored.push_back(a);
    return line;
}
