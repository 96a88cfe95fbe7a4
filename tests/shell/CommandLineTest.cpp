// The game's command line as a table: each option alone and with others,
// over the settings file, through the headless host's start-up (which takes
// --scale, --no-record, --replay and --verify as the window's host does,
// with its own refusals).
#include "shell/CommandLine.h"

#include "platform/Music.h"
#include "platform/Settings.h"
#include "platform/host/headless/headless.h"
#include "platform/replay/replay_run.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the replay module must report after a line is read. None expects both Recording() and
// PlayingBack() to be false, while the other two values expect exactly one of them to be true.
enum class Replays { None, Recorded, PlayedBack };

// One row: the input first, then what must come out of it. The trailing fields have defaults, so a
// refused row can stop after its message and a plain one after its lists.
struct Case {
    std::vector<std::string> args; // "DIR" stands for the test's own folder
    const char* settingsFile;      // its text, or nullptr for none
    CommandLine::What what;
    // Compared for accepted lines too, so a line that plays must leave its refusal empty.
    std::string refusal = "";
    // Compared whenever the row plays, but for help and version only if the row lists something:
    // an empty list there means "not checked", not "none".
    std::vector<std::string> gameArgs = {};
    std::vector<std::string> ignored = {};
    int32_t volume = 100;
    bool muted = false;
    Replays replays = Replays::None;
};

const CommandLine::What Play = CommandLine::Play, Help = CommandLine::ShowHelp,
                        Version = CommandLine::ShowVersion, Refused = CommandLine::Refused;

class CommandLineTest : public testing::Test {
  protected:
    void SetUp() override {
        scratch = std::make_unique<ScratchFolder>("command-line");
        dir = scratch->path();
        // The value is copied into a string before setenv, which may invalidate the pointer getenv
        // gave. The comma puts both assignments under the if, so hadConfig stays false when the
        // variable was unset.
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) savedConfig = v, hadConfig = true;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        // An ofstream creates no folders, so without this the settings files written by Read would
        // silently not exist.
        fs::create_directories(dir + "/zorvane");
    }
    void TearDown() override {
        headless::Reset();
        settings = Settings{};
        // A variable that was unset is removed again rather than set to an empty string, which
        // other code could tell apart.
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        scratch.reset();
    }

    // Plays one row from a clean start: host and settings are reset, the settings file is replaced
    // or removed, and the words are passed as a main's argv. The expected fields of the row are
    // not looked at here. Callers compare the returned line and also the globals it changed, so
    // they must do that before the next Read.
    CommandLine Read(const Case& c) {
        headless::Reset();
        settings = Settings{};
        const std::string conf = dir + "/zorvane/zorvane.conf";
        // Takes away the file of the row before. Removing one that is not there is no error, so
        // the first row passes as well.
        fs::remove(conf);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the command line is read.
        if (c.settingsFile) std::ofstream(conf) << c.settingsFile;
        std::vector<std::string> words{"zorvane"};
        for (std::string a : c.args) {
            // Replaces the first DIR in the word, wherever it stands: "--replay=DIR/a.zvr" keeps
            // its first nine characters and gets the folder's path before "/a.zvr".
            if (const size_t at = a.find("DIR"); at != std::string::npos) a.replace(at, 3, dir);
            words.push_back(a);
        }
        // The pointers are gathered once words is complete, because a push_back could move the
        // strings and leave earlier pointers dangling. No null closes the array, so the count is
        // its one bound.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        // Both words and argv end with this call, so the result must hold copies and no pointers
        // into them.
        return ReadCommandLine(int(argv.size()), argv.data());
    }

    std::unique_ptr<ScratchFolder> scratch;
    std::string dir, savedConfig;
    bool hadConfig = false;
};

TEST_F(CommandLineTest, EveryOptionAloneAndWithTheOthers) {
    // No row states a scale: an accepted --scale shows in that the line plays and neither the
    // option nor its value reaches the game's arguments or the ignored ones.
    const Case cases[] = {
        {{}, nullptr, Play, "", {}, {}},
        // -fs: anywhere in an argument, in any letter case; the settings' too.
        {{"-fs"}, nullptr, Play, "", {"-fs"}, {}},
        {{"-FS", "x-fsy"}, nullptr, Play, "", {"-FS", "x-fsy"}, {}},
        {{}, "fullscreen = yes\n", Play, "", {"-fs"}, {}},
        {{"-Fs"}, "fullscreen = yes\n", Play, "", {"-Fs"}, {}},
        // --scale: checked by the host.
        {{"--scale", "2"}, nullptr, Play, "", {}, {}},
        {{"--scale=4"}, "scale = 2\n", Play, "", {}, {}},
        {{}, "scale = 3\n", Play, "", {}, {}},
        {{"--scale", "5"}, nullptr, Refused, "--scale: '5' is not a whole number from 1 to 4"},
        {{"--scale"}, nullptr, Refused, "--scale needs a value"},
        // --volume: the run's, over the settings file's, and never muted.
        {{"--volume", "50"}, nullptr, Play, "", {}, {}, 50},
        {{"--volume=0"}, nullptr, Play, "", {}, {}, 0},
        {{"--volume", "007"}, nullptr, Play, "", {}, {}, 7},
        {{}, "volume = 30\nmuted = yes\n", Play, "", {}, {}, 30, true},
        {{"--volume", "80"}, "volume = 30\nmuted = yes\n", Play, "", {}, {}, 80, false},
        {{"--volume", "101"},
         nullptr,
         Refused,
         "--volume: '101' is not a whole number from 0 to 100"},
        {{"--volume", "-5"},
         nullptr,
         Refused,
         "--volume: '-5' is not a whole number from 0 to 100"},
        {{"--volume=0100"},
         nullptr,
         Refused,
         "--volume: '0100' is not a whole number from 0 to 100"},
        // A bad value is shown as text, its control characters escaped.
        {{"--volume", "\x1b[2J"},
         nullptr,
         Refused,
         "--volume: '\\x1B[2J' is not a whole number from 0 to 100"},
        {{"--scale=\x1b]0;x\x07"},
         nullptr,
         Refused,
         "--scale: '\\x1B]0;x\\x07' is not a whole number from 1 to 4"},
        {{"--volume"}, nullptr, Refused, "--volume needs a value (0 to 100)"},
        // Replays: recorded, not recorded, played back, verified.
        {{"--record", "DIR/game.zvr"}, nullptr, Play, "", {}, {}, 100, false, Replays::Recorded},
        {{"--record", "DIR/game.zvr", "--no-record"}, nullptr, Play, "", {}, {}},
        {{"--no-record"}, nullptr, Play, "", {}, {}},
        {{"--replay", "DIR/a.zvr"}, nullptr, Play, "", {}, {}, 100, false, Replays::PlayedBack},
        {{"--replay=DIR/a.zvr", "--verify"},
         nullptr,
         Play,
         "",
         {},
         {},
         100,
         false,
         Replays::PlayedBack},
        {{"--verify"}, nullptr, Refused, "--verify needs --replay FILE"},
        // -h, --help, --version: the first of them wins over playing.
        {{"-h"}, nullptr, Help},
        {{"--help"}, nullptr, Help},
        {{"--version"}, nullptr, Version},
        {{"--version", "--help"}, nullptr, Version},
        {{"extra", "-h"}, nullptr, Help},
        {{"--volume", "5", "--help"}, nullptr, Help, "", {"--help"}, {}, 5},
        // Unknown ones: played over, each said once; this host refuses a
        // mistyped option of its own kind.
        {{"extra"}, nullptr, Play, "", {"extra"}, {"extra"}},
        {{"extra", "-fs", "more"}, nullptr, Play, "", {"extra", "-fs", "more"}, {"extra", "more"}},
        {{"--bogus"}, nullptr, Refused, "unknown option '--bogus' (see --help)"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args)
            name += " " + a;
        if (c.settingsFile) name += " (settings: " + std::string(c.settingsFile) + ")";
        const CommandLine line = Read(c);
        EXPECT_EQ(line.what, c.what) << name;
        EXPECT_EQ(line.refusal, c.refusal) << name;
        // After a refusal just the kind and the message are promised; settings and replay state
        // may be anything.
        if (c.what == Refused) continue;
        // "--volume 5 --help" lists "--help" and so is compared: the volume and its value are
        // taken out, the help switch stays. A bare "-h" lists nothing and is skipped.
        if (c.what == Play || !c.gameArgs.empty()) {
            EXPECT_EQ(line.args, c.gameArgs) << name;
        }
        // Holds for help and version too: "extra -h" expects an empty list, although "extra" alone
        // is reported.
        EXPECT_EQ(line.ignored, c.ignored) << name;
        EXPECT_EQ(settings.volume, c.volume) << name;
        EXPECT_EQ(settings.muted, c.muted) << name;
        EXPECT_EQ(replay::Recording(), c.replays == Replays::Recorded) << name;
        EXPECT_EQ(replay::PlayingBack(), c.replays == Replays::PlayedBack) << name;
    }
}

TEST_F(CommandLineTest, TheHallOfFameOverTheSettingsFile) {
    const struct {
        std::vector<std::string> args;
        const char* settingsFile;
        CommandLine::What what;
        std::string refusal;
        std::string hall = "";
    } cases[] = {
        {{"--hall", "https://h.example/z"}, nullptr, Play, "", "https://h.example/z"},
        {{"--hall=http://h"}, "hall = https://other\n", Play, "", "http://h"},
        {{}, "hall = https://other\n", Play, "", "https://other"},
        {{"--hall", ""}, "hall = https://other\n", Play, "", ""}, // none for this run
        {{"--hall"},
         nullptr,
         Refused,
         "--hall needs an address (http:// or https://), or '' for none"},
        {{"--hall", "ftp://h"},
         nullptr,
         Refused,
         "--hall: 'ftp://h': a hall's address begins with http:// or https://"},
        {{"--volume", "7", "--hall", "http://"},
         nullptr,
         Refused,
         "--hall: 'http://': the address names no host"},
        {{"--volume", "700", "--hall", "http://"},
         nullptr,
         Refused,
         "--volume: '700' is not a whole number from 0 to 100"}, // the volume first
    };
    for (const auto& c : cases) {
        // Fills just the first three fields of a Case; the rest keep defaults that Read does not
        // use.
        const CommandLine line = Read({c.args, c.settingsFile, c.what});
        std::string name;
        // The quotes keep an empty argument visible in a failure message, as in --hall ''.
        for (const std::string& a : c.args)
            name += " '" + a + "'";
        EXPECT_EQ(line.what, c.what) << name;
        EXPECT_EQ(line.refusal, c.refusal) << name;
        // A refused line promises nothing about the hall, so it is compared for playing rows
        // alone.
        if (c.what == Play) {
            EXPECT_EQ(settings.hall, c.hall) << name;
        }
    }
}

// --no-music turns the music off for the run only: the settings file's music
// (which the game writes back) is left as it says.
TEST_F(CommandLineTest, NoMusicIsForTheRunOnly) {
    const struct {
        std::vector<std::string> args;
        const char* settingsFile;
        // The two differ just when --no-music overrides the file: MusicOn() is then false while
        // settings.music stays true.
        bool musicOn, musicSetting;
    } cases[] = {
        {{}, nullptr, true, true},
        {{"--no-music"}, nullptr, false, true},
        {{"--no-music", "--volume", "20"}, "music = yes\n", false, true},
        {{}, "music = no\n", false, false},
    };
    for (const auto& c : cases) {
        // Read does not call this itself, and a row with --no-music must not silence the next one.
        ResetMusic();
        const CommandLine line = Read({c.args, c.settingsFile, Play});
        EXPECT_EQ(line.what, Play);
        EXPECT_TRUE(line.ignored.empty()) << "--no-music went on to the game";
        EXPECT_EQ(MusicOn(), c.musicOn) << c.args.size();
        EXPECT_EQ(settings.music, c.musicSetting) << c.args.size();
    }
    // Leaves the music switch reset for whichever test runs next in this process.
    ResetMusic();
}

TEST(CommandLine, TheFullScreenSwitchAndTheProgramsName) {
    for (const char* yes : {"-fs", "-FS", "x-fsy", "--fullscreen-fs"})
        EXPECT_TRUE(IsFullScreenSwitch(yes)) << yes;
    // Near misses: "--full" has "-f" but no "s" after it, and in "- fs" the space parts the dash
    // from the letters.
    for (const char* no : {"fs", "-f", "--full", "- fs"})
        EXPECT_FALSE(IsFullScreenSwitch(no)) << no;
    // The name is what follows the last slash. With nothing after it, as in "zorvane/", the whole
    // word is kept; an empty word or an empty argv falls back to "zorvane".
    const struct {
        std::vector<const char*> argv;
        const char* name;
    } cases[] = {
        {{"/usr/games/zorvane"}, "zorvane"},
        {{"build/zorvane-headless"}, "zorvane-headless"},
        {{"zorvane/"}, "zorvane/"},
        {{""}, "zorvane"},
        {{}, "zorvane"},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.argv)
            argv.push_back(const_cast<char*>(a));
        // For the row without words the count is 0 and data() may be null, so the count has to be
        // checked before argv[0] is read.
        EXPECT_EQ(ProgramName(int(argv.size()), argv.data()), c.name);
    }
}

} // namespace
