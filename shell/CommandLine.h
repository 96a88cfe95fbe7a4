// The game's own command line, read around the host's start-up: --volume,
// --no-music and --hall, the settings file (which the command line overrides
// for the run), the host's own options (host::Start), then -h, --help and
// --version, and the arguments the game does not know. The full-screen switch
// "-fs" goes on to Form_Load with the game's arguments.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum What { Play, ShowHelp, ShowVersion, Refused };
    What what = Play;
    std::string refusal;              // Refused: why, in one line (exit status 2)
    std::vector<std::string> args;    // the game's own arguments, for Form_Load
    std::vector<std::string> ignored; // the arguments the game does not know, in order
};

// Reads the command line argv[1..argc): takes --volume N, --no-music and
// --hall URL (or --volume=N, --hall=URL), loads the settings, starts the host with the rest (the
// settings' scale as
// --scale unless one is given), adds "-fs" for the settings' full screen, and
// says what the run does.
CommandLine ReadCommandLine(int argc, char** argv);

// "-fs" anywhere in an argument, in any letter case, is the full-screen switch.
bool IsFullScreenSwitch(std::string arg);

// The name the program was started under, without its folder.
std::string ProgramName(int argc, char** argv);
// The --help text on stdout: the game's options and controls, then the host's.
void PrintHelp(const std::string& program);
