// The headless host: no window, no audio device, a virtual clock and scripted
// input, so that a run is exact, repeatable and as fast as the machine draws.
#include "platform/host/autopilot.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/host_common.h"
#include "platform/host/replay.h"

#include "platform/EscapedText.h"
#include "platform/MixDown.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t DefaultClock = 1000000;
constexpr int32_t DefaultDaytime = 43200;
constexpr int32_t SecondsPerDay = 86400;
// Virtual time without a presented frame after which a scripted run is taken
// to be waiting for input it will never get on a frame.
constexpr uint64_t StallMs = 5000;
// The longest script file read, and the most of a script line a message shows.
constexpr size_t MaxScriptBytes = 16u << 20;
constexpr size_t MaxShownChars = 200;

enum class Action {
    Move,
    ButtonDown,
    ButtonUp,
    KeyDown,
    KeyUp,
    Focus,
    Close,
    Pad,
    Stick,
    PadDown,
    PadUp
};

struct ScriptStep {
    int32_t frame;
    Action action;
    int32_t value;
};

struct AudioBuffer {
    bool alive = false;
    uint32_t size = 0;
    uint32_t bytesPerSecond = 1;
    uint32_t blockAlign = 1;
    uint32_t position = 0; // byte position when playback last started or stopped
    bool playing = false;
    bool looping = false;
    uint64_t startedAt = 0; // the game's time (gameMs) when playback started
};

struct Screenshot {
    int32_t frame;
    std::string path;
};

// ---- the virtual machine ----
uint32_t clockMs = DefaultClock; // the running clock; the game's is gameClock over it
host::HeldClock gameClock;
uint64_t elapsedMs = 0; // never wraps, never set: the running time
// elapsedMs but for the time the game's clock was held: the sounds and the
// time of day go with the game, so a paused run is the same game with the
// pause's frames put in.
uint64_t gameMs = 0;
int32_t daytimeBase = DefaultDaytime;
uint64_t daytimeStart = 0;

std::vector<ScriptStep> script; // sorted by frame, file order kept within a frame
size_t nextStep = 0;
int32_t untilFrame = 0;
bool stallWatch = false;  // on for zorvane-headless and once a script is loaded
uint64_t lastFrameAt = 0; // elapsedMs of the last presented frame

host::InputLatch input;
bool mouseAvailable = true;
bool mouseAcquired = false;
bool windowActive = true;
bool closePending = false;

bool windowOpen = false;
bool windowFullScreen = false;
std::string windowTitle;

int32_t frameCount = 0;
std::vector<uint16_t> lastFrame(640 * 480, 0);
bool keepFrames = true;
int32_t failNextPresent = DD_OK;
int32_t restoreCount = 0;

std::FILE* traceFile = nullptr;
std::string traceFileName;
bool keepTrace = false;
std::vector<std::string> traceLines;
std::string traceScene = "-";
std::string traceFields;
std::vector<Screenshot> screenshots;

std::vector<std::string> messageBoxes;

bool audioAvailable = true;
bool audioOpen = false;
bool audioPaused = false;
int audioVolume = 100;
std::vector<AudioBuffer> audioBuffers;

void Stalled();

void Advance(uint32_t ms) {
    clockMs += ms;
    elapsedMs += ms;
    if (!gameClock.held) gameMs += ms;
    mixdown::RunTo(gameMs); // --audio: the mix goes on with the game's clock
    // A replay's own reads end any wait of the game it plays.
    if (stallWatch && elapsedMs - lastFrameAt >= StallMs && !replay::PlayingBack()) Stalled();
}

// Whether a scripted step is still to come (before the frame --until closes on).
bool StepsLeft() {
    return nextStep < script.size() && (untilFrame <= 0 || script[nextStep].frame <= untilFrame);
}

// Ends the run from inside whatever loop is running; main returns the status.
[[noreturn]] void EndRun(int status) {
    throw ProcessEnd{status};
}

// ---- script ----
int ParseKey(const std::string& name) {
    static const std::map<std::string, int> named = {
        {"esc", 1},        {"enter", 28},       {"backspace", 14},   {"space", 57},
        {"lshift", 42},    {"rshift", 54},      {"arrowleft", 0xCB}, {"arrowright", 0xCD},
        {"arrowup", 0xC8}, {"arrowdown", 0xD0}, {"lctrl", 29},       {"rctrl", 157},
        {"pause", 0xC5},   {"minus", 12},       {"equals", 13},      {"kpminus", 74},
        {"kpplus", 78},
    };
    if (auto it = named.find(name); it != named.end()) return it->second;
    // Letters by their position on a US keyboard.
    static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int rowStart[] = {16, 30, 44};
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        for (int r = 0; r < 3; ++r)
            if (const char* p = std::strchr(rows[r], name[0]))
                return rowStart[r] + int(p - rows[r]);
    }
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return 2 + (name[0] - '1');
    if (name == "0") return 11;
    if (name.size() == 3 && name.compare(0, 2, "kp") == 0 && name[2] >= '0' && name[2] <= '9') {
        static const int keypad[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        return keypad[name[2] - '0'];
    }
    // Two or more digits: a scan code (a single digit names the digit key).
    if (name.size() >= 2 &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (name.size() > 3) return -1;
        int code = std::stoi(name);
        return code <= 255 ? code : -1;
    }
    return -1;
}

// The pad's buttons in scripts: "pad-a", "pad-start", ...
int ParsePadButton(const std::string& name) {
    static const char* names[] = {"pad-a",     "pad-b",     "pad-x",  "pad-y",  "pad-back",
                                  "pad-start", "pad-lb",    "pad-rb", "pad-up", "pad-down",
                                  "pad-left",  "pad-right", "pad-rt"};
    for (int i = 0; i < int(std::size(names)); ++i)
        if (name == names[i]) return i;
    return -1;
}

bool ParseInt(const std::string& text, long long low, long long high, int32_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text, a NUL inside it included, must be the number.
    if (errno != 0 || end != text.c_str() + text.size() || v < low || v > high) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A whole number of any length, held at the nearest end of the 32-bit range.
bool ParseMotion(const std::string& text, int32_t& out) {
    size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    }
    if (text[0] == '-') v = -v;
    out = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

// At most MaxShownChars of a script's text for a message, never cutting a
// UTF-8 character in two; "..." marks a cut.
std::string Shown(const std::string& text) {
    if (text.size() <= MaxShownChars) return text;
    size_t cut = MaxShownChars;
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "...";
}

std::vector<ScriptStep> ParseScript(const std::string& text) {
    std::vector<ScriptStep> steps;
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    size_t lineNo = 0;
    std::vector<std::string> w;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++lineNo;
        const std::string_view body = line.substr(0, line.find('#'));
        w.clear();
        for (size_t i = 0; i < body.size();) {
            while (i < body.size() && isSpace(body[i]))
                ++i;
            size_t j = i;
            while (j < body.size() && !isSpace(body[j]))
                ++j;
            if (j > i) w.emplace_back(body.substr(i, j - i));
            i = j;
        }
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            std::string shown(line);
            if (!shown.empty() && shown.back() == '\r') shown.pop_back();
            throw std::invalid_argument("script line " + std::to_string(lineNo) + ": " +
                                        EscapedText(why, true, MaxShownChars + 50) + ": \"" +
                                        EscapedText(shown, true, MaxShownChars) + "\"");
        };
        ScriptStep step{};
        if (!ParseInt(w[0], 0, INT32_MAX, step.frame)) fail("the frame is not a whole number >= 0");
        if (w.size() < 2) fail("no action");
        const std::string& act = w[1];
        size_t wantArgs = act == "close" ? 0 : 1;
        if (act != "close" && act != "move" && act != "down" && act != "up" && act != "focus" &&
            act != "pad" && act != "stick")
            fail("unknown action '" + Shown(act) + "'");
        if (w.size() != 2 + wantArgs)
            fail(wantArgs ? "'" + act + "' takes one argument" : "'close' takes no argument");
        if (act == "close") {
            step.action = Action::Close;
        } else if (act == "move") {
            step.action = Action::Move;
            if (!ParseMotion(w[2], step.value)) fail("bad motion '" + Shown(w[2]) + "'");
        } else if (act == "focus" || act == "pad") {
            step.action = act == "focus" ? Action::Focus : Action::Pad;
            if (w[2] != "in" && w[2] != "out")
                fail("'" + act + "' takes in or out, not '" + Shown(w[2]) + "'");
            step.value = w[2] == "in";
        } else if (act == "stick") {
            step.action = Action::Stick;
            if (!ParseInt(w[2], -32768, 32767, step.value))
                fail("the stick goes from -32768 to 32767, not '" + Shown(w[2]) + "'");
        } else if (const int b = ParsePadButton(w[2]); b >= 0) {
            step.action = act == "down" ? Action::PadDown : Action::PadUp;
            step.value = b;
        } else if (w[2] == "left") {
            step.action = act == "down" ? Action::ButtonDown : Action::ButtonUp;
            step.value = 0;
        } else {
            step.action = act == "down" ? Action::KeyDown : Action::KeyUp;
            step.value = ParseKey(w[2]);
            if (step.value < 0) fail("unknown key '" + Shown(w[2]) + "'");
        }
        steps.push_back(step);
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.frame < b.frame; });
    return steps;
}

void RunStep(const ScriptStep& step) {
    switch (step.action) {
    case Action::Move:
        headless::MouseMove(step.value);
        break;
    case Action::ButtonDown:
        headless::MouseButton(step.value, true);
        break;
    case Action::ButtonUp:
        headless::MouseButton(step.value, false);
        break;
    case Action::KeyDown:
        headless::KeyDown(step.value);
        break;
    case Action::KeyUp:
        headless::KeyUp(step.value);
        break;
    case Action::Focus:
        headless::SetWindowActive(step.value != 0);
        break;
    case Action::Close:
        headless::RequestClose();
        break;
    case Action::Pad:
        headless::PadAttached(step.value != 0);
        break;
    case Action::Stick:
        headless::PadStick(int16_t(step.value));
        break;
    case Action::PadDown:
    case Action::PadUp:
        headless::PadButton(step.value, step.action == Action::PadDown);
        break;
    }
}

// Runs the script's steps for every frame up to `frame`.
void RunScriptUpTo(int32_t frame) {
    while (nextStep < script.size() && script[nextStep].frame <= frame)
        RunStep(script[nextStep++]);
}

// No frame for StallMs: the game is in a loop that reads input without
// showing anything (the table's wait for the button to come up), which the
// steps of later frames would never reach. The next step is taken now, and
// another after as long again. With none left (or only steps after the frame
// --until closes on) nothing can end the wait.
void Stalled() {
    lastFrameAt = elapsedMs;
    if (StepsLeft()) {
        RunStep(script[nextStep++]);
        return;
    }
    if (gameClock.held)
        std::fprintf(stderr, "zorvane-headless: the game is paused and no scripted input is "
                             "left to resume it; the run ends\n");
    else
        std::fprintf(stderr,
                     "zorvane-headless: no frame presented for %d s of virtual time and no "
                     "scripted input left to end the wait; the run ends\n",
                     int(StallMs / 1000));
    EndRun(3);
}

// ---- audio in virtual time ----
// Brings a playing buffer's state up to the present virtual time.
void Settle(AudioBuffer& b) {
    if (!b.playing) return;
    uint64_t played = (gameMs - b.startedAt) * b.bytesPerSecond / 1000;
    played -= played % b.blockAlign;
    if (b.looping) return; // a looping buffer never ends; its position is not needed
    if (b.position + played >= b.size) {
        b.playing = false;
        b.position = b.size;
    }
}

uint32_t CurrentPosition(const AudioBuffer& b) {
    if (!b.playing) return b.position;
    uint64_t played = (gameMs - b.startedAt) * b.bytesPerSecond / 1000;
    played -= played % b.blockAlign;
    uint64_t pos = b.position + played;
    if (b.looping && b.size > 0) pos %= b.size;
    return static_cast<uint32_t>(std::min<uint64_t>(pos, b.size));
}

AudioBuffer* Buffer(int handle) {
    if (handle < 0 || size_t(handle) >= audioBuffers.size() || !audioBuffers[handle].alive)
        return nullptr;
    return &audioBuffers[handle];
}

void CloseTrace() {
    if (traceFile) std::fclose(traceFile);
    traceFile = nullptr;
}

// The trace goes out in large blocks rather than a flush per frame; what is
// still held is written when the run reaches its --until frame and when the
// process ends. False when the file cannot take it, after saying so.
bool FlushTrace() {
    if (!traceFile || std::fflush(traceFile) == 0) return true;
    std::fprintf(stderr, "zorvane-headless: cannot write the trace '%s': %s\n",
                 traceFileName.c_str(), std::strerror(errno));
    CloseTrace();
    return false;
}

// However the run ends, a trace that lost its last lines must not pass for
// a shorter run.
void FlushTraceAtExit() {
    if (!FlushTrace()) _exit(1);
}

void Append(std::string& out, uint64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A script file, refused unless it is a regular file of at most
// MaxScriptBytes. Opened without waiting, so that a FIFO with no writer is
// refused at once rather than blocking.
std::string ReadScriptFile(const std::string& path) {
    auto refuse = [&](const std::string& why) {
        throw std::invalid_argument("--script: '" + EscapedText(path) + "' " + why);
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) refuse(std::string("cannot be read: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) refuse("is not a regular file");
    const std::string tooLarge = "is larger than " + std::to_string(MaxScriptBytes >> 20) + " MB";
    if (uint64_t(st.st_size) > MaxScriptBytes) refuse(tooLarge);
    // Read to the end, not to the size seen: the file may be growing.
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0) break;
        if (text.size() + size_t(n) > MaxScriptBytes) refuse(tooLarge);
        text.append(chunk, size_t(n));
    }
    return text;
}

} // namespace

// ===========================================================================
namespace host {

std::vector<std::string> Start(int argc, char** argv) {
    std::vector<std::string> rest;
    std::string scriptPath, tracePath, recordPath, replayPath;
    bool verify = false, noRecord = false;
    auto number = [](const std::string& opt, const std::string& v, long long lo, long long hi) {
        int32_t out;
        if (!ParseInt(v, lo, hi, out))
            throw std::invalid_argument(opt + ": '" + v + "' is not a whole number from " +
                                        std::to_string(lo) + " to " + std::to_string(hi));
        return out;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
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
        if (!inlineValue) {
            if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
            value = argv[++i];
        }
        if (name == "--clock") {
            headless::SetClock(uint32_t(number(name, value, 0, UINT32_MAX)));
        } else if (name == "--daytime") {
            headless::SetDaytime(number(name, value, 0, SecondsPerDay - 1));
        } else if (name == "--script") {
            scriptPath = value;
        } else if (name == "--until") {
            headless::SetUntil(number(name, value, 1, INT32_MAX));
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
            (void)number(name, value, 1, 4);
        } else if (name == "--screenshot") {
            auto eq = value.find('=');
            if (eq == std::string::npos || eq + 1 == value.size())
                throw std::invalid_argument("--screenshot wants N=FILE, not '" + value + "'");
            screenshots.push_back(
                {number(name, value.substr(0, eq), 1, INT32_MAX), value.substr(eq + 1)});
        }
    }
    // A replay brings its own input, and is verified only once it has ended.
    if (!replayPath.empty()) {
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
        replay::RecordFirstGame(recordPath);
    }
    // The program itself never looks back at a frame: copying each one would
    // cost about a third of a run's time.
    headless::KeepFrames(false);
    // Read everything before anything runs, so a bad script stops the run at once.
    if (!scriptPath.empty()) headless::LoadScript(ReadScriptFile(scriptPath));
    if (!tracePath.empty()) {
        CloseTrace();
        traceFile = std::fopen(tracePath.c_str(), "w");
        if (!traceFile)
            throw std::invalid_argument("--trace: cannot write '" + EscapedText(tracePath) +
                                        "': " + std::strerror(errno));
        std::setvbuf(traceFile, nullptr, _IOFBF, 1 << 16);
        traceFileName = tracePath;
        static bool flushAtExit = false;
        if (!flushAtExit) std::atexit(FlushTraceAtExit);
        flushAtExit = true;
    }
    // A run of the program never hangs waiting for a frame.
    stallWatch = true;
    lastFrameAt = elapsedMs;
    return rest;
}

const char* OptionsHelp() {
    return "Headless host options (zorvane-headless: no window, no sound, a virtual clock):\n"
           "  --clock MS           start the virtual millisecond clock at MS (default 1000000)\n"
           "  --daytime SECONDS    start the virtual time of day at SECONDS after midnight\n"
           "                       (default 43200)\n"
           "  --script FILE        scripted input (a regular file of at most 16 MB), lines\n"
           "                       'FRAME ACTION [ARG]', '#' comments; actions: move DX |\n"
           "                       down left | up left | down KEY | up KEY | focus out |\n"
           "                       focus in | pad in | pad out | stick X (-32768..32767) |\n"
           "                       close; KEY: pad-a pad-b pad-x pad-y pad-back pad-start\n"
           "                       pad-lb pad-rb pad-up pad-down pad-left pad-right pad-rt\n"
           "                       (a pad's buttons), esc enter backspace space lshift\n"
           "                       rshift lctrl rctrl arrowleft arrowright arrowup arrowdown\n"
           "                       pause minus equals kpminus kpplus a-z 0-9 kp0-kp9 or a\n"
           "                       scan code of two or more digits. Frame 0 acts\n"
           "                       before anything runs, frame N right after frame N is shown;\n"
           "                       after 5 s of virtual time with no frame shown, the next\n"
           "                       action is taken then, and with none left the run ends\n"
           "                       (exit status 3)\n"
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
}

// ---- window ----
void OpenWindow(const char* title, int, int, bool fullScreen) {
    windowOpen = true;
    windowTitle = title ? title : "";
    windowFullScreen = fullScreen;
}

void CloseWindow() {
    windowOpen = false;
    windowTitle.clear();
    windowFullScreen = false;
}

void PumpEvents() {}

bool CloseRequested() {
    // A close request is one message: it is reported once.
    bool was = closePending;
    closePending = false;
    return was;
}

bool WindowActive() {
    return windowActive;
}

// ---- presentation ----
int32_t Present(const uint16_t* pixels, int width, int height, int pitch) {
    if (failNextPresent != DD_OK) {
        int32_t code = failNextPresent;
        failNextPresent = DD_OK;
        return code;
    }
    if (width <= 0 || height <= 0 || pitch < width || !pixels) return DDERR_INVALIDPARAMS;
    if (keepFrames) {
        lastFrame.resize(size_t(width) * size_t(height));
        if (pitch == width) {
            std::memcpy(lastFrame.data(), pixels, lastFrame.size() * sizeof(uint16_t));
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(&lastFrame[size_t(y) * width], pixels + size_t(y) * pitch,
                            size_t(width) * sizeof(uint16_t));
        }
    }
    ++frameCount;
    // A paused game's frames keep a run alive only while a step to come can
    // resume it.
    if (!gameClock.held || StepsLeft() || replay::PlayingBack()) lastFrameAt = elapsedMs;
    if (traceFile || keepTrace) {
        // One buffer, kept from frame to frame: the line is made for every frame.
        static std::string line;
        line.assign("frame=");
        Append(line, uint64_t(frameCount));
        line.append(" t=");
        Append(line, replay::active && replay::PlayingBack() ? replay::LastClock()
                                                             : host::Milliseconds());
        line.append(" scene=").append(traceScene).append(traceFields);
        if (keepTrace) traceLines.push_back(line);
        if (traceFile) {
            line.push_back('\n');
            // A trace that lost lines would pass for a shorter run.
            const bool written = std::fwrite(line.data(), 1, line.size(), traceFile) == line.size();
            if (!written || (untilFrame > 0 && frameCount == untilFrame)) {
                if (!written)
                    std::fprintf(stderr, "zorvane-headless: cannot write the trace '%s': %s\n",
                                 traceFileName.c_str(), std::strerror(errno));
                if (!written || !FlushTrace()) {
                    CloseTrace();
                    EndRun(1);
                }
            }
        }
    }
    for (const Screenshot& s : screenshots)
        if (s.frame == frameCount && !headless::WriteBmp(s.path, pixels, width, height, pitch)) {
            std::fprintf(stderr, "zorvane-headless: cannot write the screenshot '%s': %s\n",
                         s.path.c_str(), std::strerror(errno));
            EndRun(1);
        }
    RunScriptUpTo(frameCount);
    if (autopilot::Enabled()) autopilot::Frame(traceScene, traceFields);
    if (untilFrame > 0 && frameCount == untilFrame) closePending = true;
    return DD_OK;
}

void RestoreSurfaces() {
    ++restoreCount;
}

void WaitVerticalBlank() {
    Advance(NextVerticalBlank(clockMs) - clockMs);
}

void MessageBox(const std::string& title, const std::string& text) {
    const std::string flat = OneLine(text);
    std::string entry = title + ": " + flat;
    messageBoxes.push_back(entry);
    std::fprintf(stderr, "message box: %s\n", entry.c_str());
}

// ---- time ----
uint32_t Milliseconds() {
    return gameClock.Now(clockMs);
}

void HoldClock(bool held) {
    gameClock.Hold(held, clockMs);
}

uint32_t WallMilliseconds() {
    return clockMs;
}

int32_t SecondsOfDay() {
    uint64_t seconds = uint64_t(daytimeBase) + (gameMs - daytimeStart) / 1000;
    return int32_t(seconds % SecondsPerDay);
}

uint32_t TimerSeed() {
    return clockMs;
}

void Idle() {
    Advance(1);
}

// ---- input ----
void ReadKeyboard(uint8_t keys[256]) {
    input.ReadKeys(keys);
}

bool NextKeyPress(uint16_t& press) {
    return input.TakePress(press);
}

bool NextClick() {
    return input.TakeClick();
}

bool ReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]) {
    return input.ReadMouse(mouseAvailable && mouseAcquired, dx, dy, buttons);
}

bool AcquireMouse() {
    if (!mouseAvailable || !windowActive) return false;
    mouseAcquired = true;
    return true;
}

void UnacquireMouse() {
    mouseAcquired = false;
}

bool ReadPad(PadState& pad) {
    input.ReadPad(pad);
    return pad.attached;
}

bool NextPadPress(PadButton& button) {
    return input.TakePadPress(button);
}

uint32_t PadsUnplugged() {
    return input.padsUnplugged;
}

// ---- audio ----
bool OpenAudio() {
    if (!audioAvailable) return false;
    audioOpen = true;
    return true;
}

void CloseAudio() {
    audioOpen = false;
    audioBuffers.clear();
}

int CreateAudioBuffer(const WaveFormat& format, const uint8_t* data, uint32_t size) {
    if (!audioOpen) return -1;
    if (!PlayablePcm(format, data, size)) return -1;
    AudioBuffer b;
    b.alive = true;
    b.size = size;
    b.blockAlign = format.blockAlign;
    b.bytesPerSecond = format.samplesPerSec * format.blockAlign;
    audioBuffers.push_back(b);
    return int(audioBuffers.size() - 1);
}

void ReleaseAudioBuffer(int handle) {
    if (AudioBuffer* b = Buffer(handle)) *b = AudioBuffer{};
}

void PlayAudioBuffer(int handle, bool loop) {
    AudioBuffer* b = Buffer(handle);
    if (!b) return;
    Settle(*b);
    if (b->playing) {
        b->position = CurrentPosition(*b);
    }
    if (b->position >= b->size) {
        // Playing from the end: a one-shot is over at once, a loop wraps round.
        if (!loop) {
            b->playing = false;
            b->looping = false;
            return;
        }
        b->position = 0;
    }
    b->playing = true;
    b->looping = loop;
    b->startedAt = gameMs;
}

void StopAudioBuffer(int handle) {
    AudioBuffer* b = Buffer(handle);
    if (!b) return;
    Settle(*b);
    b->position = CurrentPosition(*b);
    b->playing = false;
    b->looping = false;
}

void SetAudioPosition(int handle, uint32_t bytePosition) {
    AudioBuffer* b = Buffer(handle);
    if (!b) return;
    Settle(*b);
    b->position = std::min(bytePosition - bytePosition % b->blockAlign, b->size);
    b->startedAt = gameMs;
}

uint32_t AudioBufferStatus(int handle) {
    AudioBuffer* b = Buffer(handle);
    if (!b) return 0;
    Settle(*b);
    if (!b->playing) return 0;
    return AudioStatusPlaying | (b->looping ? AudioStatusLooping : 0);
}

// Sounds here play in the game's time, which a pause holds: noted only.
void PauseAudio(bool paused) {
    audioPaused = paused;
}

void SetAudioVolume(int percent) {
    audioVolume = std::clamp(percent, 0, 100);
}

// ---- trace ----
bool Tracing() {
    return traceFile != nullptr || keepTrace || autopilot::Enabled();
}

void SetTrace(const char* scene, const std::string& fields) {
    traceScene = scene && *scene ? scene : "-";
    traceFields.clear();
    if (!fields.empty()) {
        if (fields[0] != ' ') traceFields = " ";
        traceFields += fields;
    }
}

} // namespace host

// ===========================================================================
namespace headless {

void Reset() {
    clockMs = DefaultClock;
    gameClock = host::HeldClock{};
    elapsedMs = 0;
    gameMs = 0;
    daytimeBase = DefaultDaytime;
    daytimeStart = 0;
    script.clear();
    nextStep = 0;
    untilFrame = 0;
    stallWatch = false;
    lastFrameAt = 0;
    input.Clear();
    mouseAvailable = true;
    mouseAcquired = false;
    windowActive = true;
    closePending = false;
    windowOpen = false;
    windowFullScreen = false;
    windowTitle.clear();
    frameCount = 0;
    lastFrame.assign(640 * 480, 0);
    keepFrames = true;
    failNextPresent = DD_OK;
    restoreCount = 0;
    CloseTrace();
    traceFileName.clear();
    keepTrace = false;
    traceLines.clear();
    traceScene = "-";
    traceFields.clear();
    screenshots.clear();
    messageBoxes.clear();
    audioAvailable = true;
    audioOpen = false;
    audioPaused = false;
    audioVolume = 100;
    audioBuffers.clear();
    autopilot::Enable(false);
    replay::Off();
}

void SetClock(uint32_t ms) {
    clockMs = ms;
    gameClock = host::HeldClock{};
}

void SetDaytime(int32_t seconds) {
    daytimeBase = ((seconds % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
    daytimeStart = gameMs;
}

void LoadScript(const std::string& text) {
    script = ParseScript(text);
    nextStep = 0;
    // Frame 0 acts before anything runs; frames already presented are past.
    RunScriptUpTo(0);
    while (nextStep < script.size() && script[nextStep].frame <= frameCount)
        ++nextStep;
    stallWatch = true;
    lastFrameAt = elapsedMs;
}

void SetUntil(int32_t frame) {
    untilFrame = frame;
}

void KeyDown(int scanCode) {
    input.KeyDown(uint8_t(scanCode & 255));
}

void KeyUp(int scanCode) {
    input.KeyUp(uint8_t(scanCode & 255));
}

void MouseMove(int32_t dx) {
    // Motion while the mouse is not the game's goes to the desktop.
    if (mouseAcquired) input.Move(dx, 0);
}

void MouseButton(int button, bool down) {
    if (button < 0 || button > 3) return;
    // A press of the left button on the window is a click, acquired or not.
    if (button == 0 && down && !input.buttonsHeld[0] && windowActive) input.Click();
    input.Button(button, down);
}

void PadAttached(bool on) {
    if (on) {
        input.padAttached = true;
    } else if (input.padAttached) {
        input.PadGone();
    }
}

void PadButton(int button, bool down) {
    if (button < 0 || button >= host::PadButtonCount || !input.padAttached) return;
    if (down)
        input.PadDown(host::PadButton(button));
    else
        input.PadUp(host::PadButton(button));
}

void PadStick(int16_t leftX) {
    if (input.padAttached) input.padLeftX = leftX;
}

void RequestClose() {
    closePending = true;
}

int32_t FrameCount() {
    return frameCount;
}
const std::vector<uint16_t>& LastFrame() {
    return lastFrame;
}

void KeepFrames(bool on) {
    keepFrames = on;
}

void KeepTrace(bool on) {
    keepTrace = on;
    if (on) traceLines.clear();
}

const std::vector<std::string>& TraceLines() {
    return traceLines;
}
const std::vector<std::string>& MessageBoxes() {
    return messageBoxes;
}

void FailNextPresent(int32_t code) {
    failNextPresent = code;
}
void SetAudioAvailable(bool on) {
    audioAvailable = on;
}

void SetMouseAvailable(bool on) {
    mouseAvailable = on;
    if (!on) mouseAcquired = false;
}

void SetWindowActive(bool on) {
    windowActive = on;
    if (!on) mouseAcquired = false;
}

bool MouseAcquired() {
    return mouseAcquired;
}
bool WindowOpen() {
    return windowOpen;
}
bool WindowFullScreen() {
    return windowFullScreen;
}
const std::string& WindowTitle() {
    return windowTitle;
}
bool AudioOpen() {
    return audioOpen;
}
bool AudioPaused() {
    return audioPaused;
}
int AudioVolume() {
    return audioVolume;
}
bool ClockHeld() {
    return gameClock.held;
}

int32_t AudioBufferCount() {
    return int32_t(std::count_if(audioBuffers.begin(), audioBuffers.end(),
                                 [](const AudioBuffer& b) { return b.alive; }));
}

int32_t RestoreCount() {
    return restoreCount;
}

bool WriteBmp(const std::string& path, const uint16_t* pixels, int width, int height, int pitch) {
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(height);
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + imageBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(width), 4);
    PutLe(out, uint32_t(height), 4); // positive: rows stored bottom-up
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, imageBytes, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = height - 1; y >= 0; --y) {
        const uint16_t* row = pixels + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x) {
            uint16_t p = row[x];
            uint8_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            out.push_back(uint8_t((b << 3) | (b >> 2)));
            out.push_back(uint8_t((g << 2) | (g >> 4)));
            out.push_back(uint8_t((r << 3) | (r >> 2)));
        }
        for (uint32_t pad = uint32_t(width) * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace headless
