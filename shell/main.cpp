// The program's entry: the host's start-up, --help and --version, then the
// main window's life (Form_Load), and the generic error report for anything
// the game does not catch itself.
#include "platform/PlatformError.h"
#include "platform/host/host.h"
#include "shell/Form1.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifndef ZORVANE_VERSION
#define ZORVANE_VERSION "0"
#endif

namespace {

void PrintHelp(const char* program) {
    std::printf("Usage: %s [-fs] [host options]\n"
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
                "  -fs                  full screen (anywhere in the command line, any case)\n"
                "  --help               show this text\n"
                "  --version            show the version\n",
                program);
    const char* hostHelp = host::OptionsHelp();
    if (hostHelp && *hostHelp) std::printf("\n%s", hostHelp);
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
        if (a == "--help") {
            PrintHelp(argc > 0 ? argv[0] : "zorvane");
            return 0;
        }
        if (a == "--version") {
            std::printf("zorvane %s\n", ZORVANE_VERSION);
            return 0;
        }
    }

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
