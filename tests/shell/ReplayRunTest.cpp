// zorvane-headless --record, --replay and --verify as a user runs them: a
// recorded game verifies, a bad command line is refused (status 2), and a
// replay that cannot be played is refused with one line (status 1).
#include "platform/replay/replay_format.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests start this program as a separate process and judge it by its exit status, its two
// output streams and the files it leaves. Only the replay format code runs inside the test itself,
// to build altered files.
const std::string Exe = std::string(ZORVANE_BUILD_DIR) + "/zorvane-headless";

// The status is the program's exit code, or -1 when the shell did not exit normally, for example
// when a signal ended it.
struct Outcome {
    int status;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, just as an empty file does, so callers
// comparing with "" accept either.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReplayRunTest : public testing::Test {
  protected:
    // Declared before dir, whose initialiser reads it: members are initialised in the order of
    // their declaration.
    ScratchFolder scratch{"replay-run"};
    // The closing slash lets file names be appended directly, and lets dir itself stand as the
    // path of something that is not a regular file.
    std::string dir = scratch.path() + "/";

    void SetUp() override {
        if (!fs::exists(Exe) || !fs::exists(ZORVANE_BUILD_DIR "/data.lib"))
            GTEST_SKIP() << "build zorvane-headless and data.lib first";
    }

    // The options go to the shell as they are, so callers put single quotes around each path. Each
    // run overwrites out and err, which are therefore read back before returning.
    Outcome Headless(const std::string& options) {
        // A run that hangs is stopped after a minute (status 124). The
        // scores stay in a folder of the test's own.
        const std::string cmd = "XDG_DATA_HOME='" + dir + "data' timeout 60 '" + Exe + "' " +
                                options + " > '" + dir + "out' 2> '" + dir + "err'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(dir + "out"), ReadAll(dir + "err")};
    }

    // A short game of the built-in player, recorded into `path`.
    void Record(const std::string& path) {
        // The path comes from the caller because gtest's ASSERT macros need a function that
        // returns void. Each test has its own scratch folder and so records its own game.
        const Outcome r =
            Headless("--autopilot --daytime 3600 --until 600 --record '" + path + "'");
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(ReplayRunTest, ARecordedGameVerifies) {
    const std::string path = dir + "game.zvr";
    Record(path);
    const Outcome r = Headless("--replay '" + path + "' --verify");
    EXPECT_EQ(r.status, 0) << r.err;
    // The verdict belongs on standard output; a verified replay leaves standard error empty.
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("verified: score "), std::string::npos) << r.out;
}

TEST_F(ReplayRunTest, CommandLinesThatCannotBeAreRefused) {
    const std::string path = dir + "game.zvr";
    // A valid recording must exist, so that the combination of options is the only reason left to
    // refuse the replay cases.
    Record(path);
    const std::string replay = "--replay '" + path + "' ";
    struct Case {
        std::string options;
        const char* error;
    } cases[] = {
        {"--verify", "--verify needs --replay FILE"},
        {replay + "--autopilot", "--script and --autopilot cannot go with it"},
        {replay + "--script '" + path + "'", "--script and --autopilot cannot go with it"},
        {replay + "--verify --until 5", "--until cannot go with it"},
        {replay + "--record '" + dir + "again.zvr'", "cannot go together"},
        {"--record '" + dir + "missing/game.zvr'", "--record: cannot write"},
        {"--replay", "--replay needs a value"},
    };
    for (const Case& c : cases) {
        const Outcome r = Headless(c.options);
        EXPECT_EQ(r.status, 2) << c.options;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.options << ": " << r.err;
    }
}

// Whatever cannot be played is said in one line naming the file, and the
// run ends with status 1 before a frame is shown.
TEST_F(ReplayRunTest, AReplayThatCannotBePlayedIsRefusedInOneLine) {
    const std::string good = dir + "game.zvr";
    Record(good);
    std::string bytes = ReadAll(good);
    // Returns the full path, so the case table below can create its files while it is being
    // initialised, before the first run.
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir + name, std::ios::binary) << content;
        return dir + name;
    };
    // The same replay with one of its fields changed, and its checksum made good.
    auto remade = [&](const std::string& name, auto change) {
        // Decoded afresh from the good bytes on each call, so one case's change never carries over
        // into the next.
        replay::File file;
        std::string why;
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which this lambda,
        // returning a string, cannot do.
        EXPECT_TRUE(
            replay::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file, why))
            << why;
        change(file);
        const std::vector<uint8_t> b = replay::Encode(file);
        return write(name, std::string(b.begin(), b.end()));
    };
    std::string newer = bytes;
    // The checksum is left as it was, so the expected message also requires the format to be
    // checked before the checksum. The 9 must stay above replay::FormatVersion for this case to
    // hold.
    newer[4] = 9;
    std::string flipped = bytes;
    // Inverting every bit guarantees a different byte whatever was there: 0x5A becomes 0xA5. The
    // length stays the same, so only the checksum can tell.
    flipped[bytes.size() / 2] = char(~flipped[bytes.size() / 2]);
    const std::string newerWhy = "is a replay of format 9, newer than this game reads (" +
                                 std::to_string(replay::FormatVersion) + ")";
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {
        {dir + "missing.zvr", "cannot be read"},
        {dir, "is not a regular file"},
        {write("text.zvr", "frame=1 t=0 scene=title\n"), "is not a replay"},
        {write("short.zvr", bytes.substr(0, bytes.size() / 2)), "is damaged (it is cut short)"},
        {write("flipped.zvr", flipped), "is damaged (its checksum does not match)"},
        {write("newer.zvr", newer), newerWhy},
        {remade("other.zvr", [](replay::File& f) { ++f.header.assetsChecksum; }),
         "was played with other pictures and sounds than this game's data.lib"},
        {remade("taunts.zvr", [](replay::File& f) { f.start.waveTauntOrder.pop_back(); }),
         "is not of this game"},
    };
    for (const Case& c : cases) {
        const Outcome r = Headless("--replay '" + c.path + "' --verify --trace '" + dir + "trace'");
        EXPECT_EQ(r.status, 1) << c.path;
        const std::string line = "zorvane: replay " + c.path + " " + c.why;
        // Only the beginning is compared, so a cause may follow the expected words; the newline
        // count below still holds the whole message to one line.
        EXPECT_EQ(r.err.substr(0, line.size()), line) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Holds whether the trace was never created or was created and left empty.
        EXPECT_EQ(ReadAll(dir + "trace"), "") << c.path;
    }
}

// A file's name is shown with its control characters written out, so that
// none acts on the terminal: in the replay's, the trace's and the
// screenshot's messages alike.
TEST_F(ReplayRunTest, TheFilesNamedInItsMessagesAreShownEscaped) {
    // The first name holds a real escape byte, starting the terminal sequence that clears the
    // screen. The second is the expected display: that one byte becomes the four characters \x1B,
    // while the printable [2J stays.
    const std::string odd = dir + "odd\x1b[2Jname/", shown = dir + "odd\\x1B[2Jname/";
    fs::create_directory(odd);
    Record(odd + "game.zvr");
    // Opening /dev/full succeeds but writing to it fails for lack of space, so this case reaches
    // the error of a failed write; the missing folders make the opening fail.
    fs::create_symlink("/dev/full", odd + "full");
    struct Case {
        std::string options, says;
    } cases[] = {
        {"--replay '" + odd + "missing.zvr' --verify",
         "zorvane: replay " + shown + "missing.zvr cannot be read"},
        {"--replay '" + odd + "game.zvr' --verify", "replay " + shown + "game.zvr verified"},
        {"--record '" + odd + "missing/game.zvr'",
         "--record: cannot write '" + shown + "missing/game.zvr'"},
        {"--until 3 --screenshot '2=" + odd + "missing/shot.bmp'",
         "cannot write the screenshot '" + shown + "missing/shot.bmp'"},
        {"--until 3 --trace '" + odd + "full'", "cannot write the trace '" + shown + "full'"},
    };
    for (const Case& c : cases) {
        const Outcome r = Headless(c.options);
        // The verified message is expected on one stream and the refusals on the other, so both
        // are searched together, and neither may contain a raw escape byte.
        const std::string said = r.out + r.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.options << ": " << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << c.options << ": " << said;
    }
}

// The window's own replay options are checked before any window opens, so
// this runs without a display.
TEST_F(ReplayRunTest, TheWindowRefusesWhatItCannotReplayBeforeOpening) {
    const std::string window = std::string(ZORVANE_BUILD_DIR) + "/zorvane";
    // SetUp checks only for the headless program, so the window's program needs its own check.
    if (!fs::exists(window)) GTEST_SKIP() << "no zorvane in the build folder";
    struct Case {
        std::string options;
        int status;
        std::string error; // in stderr
    } cases[] = {
        {"--verify", 2, "zorvane: --verify needs --replay FILE"},
        {"--replay", 2, "zorvane: --replay needs a file"},
        {"--replay '" + dir + "missing.zvr' --verify", 1,
         "zorvane: replay " + dir + "missing.zvr cannot be read: "},
    };
    for (const Case& c : cases) {
        // Both display variables are removed, so an attempt to open a window first could not find
        // a display through them, even on a desktop. The output goes to the same files as in
        // Headless.
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + dir +
                                "data' timeout 60 '" + window + "' " + c.options + " > '" + dir +
                                "out' 2> '" + dir + "err'";
        const int raw = std::system(cmd.c_str());
        const std::string err = ReadAll(dir + "err");
        // A command line that makes no sense gives 2; a well-formed one naming an unreadable
        // replay gives 1.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.options << ": " << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.options << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

} // namespace
