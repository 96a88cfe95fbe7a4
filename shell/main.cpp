// The program's entry: the command line (shell/CommandLine), -h/--help and
// --version, a warning for each argument the game does not know, then the
// main window's life (Form_Load), and the generic error report for anything
// the game does not catch itself.
#include "platform/EscapedText.h"
#include "platform/PlatformError.h"
#include "platform/hall/HallClient.h"
#include "platform/host/host.h"
#include "platform/replay/replay_run.h"
#include "shell/CommandLine.h"
#include "shell/Form1.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#ifndef ZORVANE_VERSION
#define ZORVANE_VERSION "0"
#endif

namespace {

// What went to stdout has to arrive: a full disk or a closed file is a failure.
int Written(const char* what) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int error = errno;
    std::fprintf(stderr, "zorvane: cannot write the %s: %s\n", what, std::strerror(error));
    return 1;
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
    const CommandLine line = ReadCommandLine(argc, argv);
    switch (line.what) {
    case CommandLine::Refused:
        std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "zorvane", line.refusal.c_str());
        return 2;
    case CommandLine::ShowHelp:
        PrintHelp(ProgramName(argc, argv));
        return Written("help");
    case CommandLine::ShowVersion:
        std::printf("zorvane %s\n", ZORVANE_VERSION);
        return Written("version");
    case CommandLine::Play:
        break;
    }
    // The game plays on whatever else it is given; a mistyped option is said once.
    for (const std::string& a : line.ignored)
        std::fprintf(stderr, "zorvane: ignoring unknown option '%s'; see --help\n",
                     EscapedText(a).c_str());

    // A replay names the game it was recorded with.
    replay::SetGameVersion(ZORVANE_VERSION);
    // Answers still on their way are waited for a moment, however the run ends.
    const struct HallFinished {
        ~HallFinished() { hall::FinishHall(hall::ExitWait()); }
    } hallFinished;
    try {
        try {
            Form_Load(line.args);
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
