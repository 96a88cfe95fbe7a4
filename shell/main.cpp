// The program's entry: the host's start-up, -h/--help and --version, a
// warning for each argument the game does not know, then the main window's
// life (Form_Load), and the generic error report for anything the game does
// not catch itself.
#include "platform/PlatformError.h"
#include "platform/host/host.h"
#include "shell/Form1.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#ifndef ZORVANE_VERSION
#define ZORVANE_VERSION "0"
#endif

namespace {

// The name the program was started under, without its folder.
std::string ProgramName(int argc, char** argv) {
    std::string name = argc > 0 && argv[0] && *argv[0] ? argv[0] : "zorvane";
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
                "Controls:\n"
                "  mouse left/right     move the ship\n"
                "  left mouse button    fire (one shot in flight at a time); start a game\n"
                "                       on the title screen\n"
                "  keyboard             type your name for a new high score, Enter to end\n"
                "  Esc                  abandon the game (no name asked, no score kept);\n"
                "                       on the title screen, quit\n"
                "\n"
                "Options:\n"
                "  -fs                  play full screen (it counts anywhere in the command\n"
                "                       line, in any letter case); without it, in a window\n"
                "  -h, --help           show this text and quit\n"
                "  --version            show the version and quit\n"
                "Any other argument is ignored, with a warning.\n",
                program.c_str());
    const char* hostHelp = host::OptionsHelp();
    if (hostHelp && *hostHelp) std::printf("\n%s", hostHelp);
    std::printf("\n"
                "Exit status: 0 when you quit or close the window, 1 when something failed\n"
                "(the message says what), 2 for a bad command line.\n");
}

// What went to stdout has to arrive: a full disk or a closed file is a failure.
int Written(const char* what) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int error = errno;
    std::fprintf(stderr, "zorvane: cannot write the %s: %s\n", what, std::strerror(error));
    return 1;
}

// "-fs" anywhere in an argument, in any letter case, is the full-screen switch.
bool IsFullScreenSwitch(std::string arg) {
    std::transform(arg.begin(), arg.end(), arg.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return arg.find("-fs") != std::string::npos;
}

// The runtime's report of an error nobody handled: its number and
// description in a message box (which also leaves one line on stderr).
int GenericErrorReport(int32_t code, const std::string& description) {
    char number[64];
    std::snprintf(number, sizeof number, "Run-time error %d (0x%08X)", int(code), unsigned(code));
    host::MessageBox("Zorvane", std::string(number) + ": " + description);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    try {
        args = host::Start(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "zorvane", e.what());
        return 2;
    }
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            PrintHelp(ProgramName(argc, argv));
            return Written("help");
        }
        if (a == "--version") {
            std::printf("zorvane %s\n", ZORVANE_VERSION);
            return Written("version");
        }
    }
    // The game plays on whatever else it is given; a mistyped option is said once.
    for (const std::string& a : args)
        if (!IsFullScreenSwitch(a))
            std::fprintf(stderr, "zorvane: ignoring unknown option '%s'; see --help\n", a.c_str());

    try {
        try {
            Form_Load(args);
        } catch (const WindowClosed&) {
            Form_Unload();
        }
    } catch (const ProcessEnd& end) {
        return end.status;
    } catch (const WindowClosed&) {
        // A second close request while the stop order ran: it has ended anyway.
        return 0;
    } catch (const PlatformError& e) {
        return GenericErrorReport(e.code, e.description);
    } catch (const std::exception& e) {
        return GenericErrorReport(DDERR_GENERIC, e.what());
    }
    return 0;
}
