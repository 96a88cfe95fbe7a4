// The input script language: lines "FRAME ACTION [ARG]" read into steps,
// the names of keys and pad buttons, the script file and the lines of
// --help that describe it all.
#include "platform/host/script.h"

#include "platform/host/host_common.h"

#include "platform/EscapedText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace script {

namespace {

// The longest script file read, and the most of a script line a message shows.
constexpr size_t MaxScriptBytes = 16u << 20;
constexpr size_t MaxShownChars = 200;

// A whole number of any length, held at the nearest end of the 32-bit range.
bool ParseMotion(const std::string& text, int32_t& out) {
    // Skips one leading sign. Empty text or a sign alone leaves i at the end and is refused.
    size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // Capped at every digit, so v * 10 cannot overflow however long the number is. The cap is
        // one above INT32_MAX so that "-2147483648" still comes out exactly; "99999999999" stops
        // at 2147483648 and the clamp below makes it 2147483647.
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
    // Bytes of the form 10xxxxxx continue a character. The cut moves back until the first byte
    // left out starts one: with a three-byte character at 199 to 201, it goes from 200 to 199.
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "...";
}

} // namespace

// Gives a scan code from 0 to 255, or -1 for an unknown name. The forms are told apart by length
// as well as content: "5" is the digit key, code 6, while "05" is scan code 5.
int KeyCode(const std::string& name) {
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
        // A letter's code is its row's first code plus its place in the row: 's' is second in the
        // row from 30, so 31.
        for (int r = 0; r < 3; ++r)
            if (const char* p = std::strchr(rows[r], name[0]))
                return rowStart[r] + int(p - rows[r]);
    }
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return 2 + (name[0] - '1');
    // The 0 key sits to the right of 9, so it follows 9's code 10 and does not fit the formula
    // above.
    if (name == "0") return 11;
    if (name.size() == 3 && name.compare(0, 2, "kp") == 0 && name[2] >= '0' && name[2] <= '9') {
        // Indexed by the digit. The codes run along the keypad's rows from the top, so kp7 is 71
        // but kp1 is 79.
        static const int keypad[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        return keypad[name[2] - '0'];
    }
    // Two or more digits: a scan code (a single digit names the digit key).
    if (name.size() >= 2 &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // The length is limited before std::stoi, which would throw on a number too big for an
        // int. "256" to "999" pass here and are refused below.
        if (name.size() > 3) return -1;
        int code = std::stoi(name);
        return code <= 255 ? code : -1;
    }
    return -1;
}

// The pad's buttons in scripts: "pad-a", "pad-start", ...
int PadButtonCode(const std::string& name) {
    // The place in this list is the button's code, from 0 for "pad-a" to 12 for "pad-rt", so
    // reordering it renumbers the buttons. The -1 for other names lets Parse go on to try the word
    // as a key.
    static const char* names[] = {"pad-a",     "pad-b",     "pad-x",  "pad-y",  "pad-back",
                                  "pad-start", "pad-lb",    "pad-rb", "pad-up", "pad-down",
                                  "pad-left",  "pad-right", "pad-rt"};
    for (int i = 0; i < int(std::size(names)); ++i)
        if (name == names[i]) return i;
    return -1;
}

// Makes one step from each line that holds more than blanks and a comment, and throws
// std::invalid_argument at the first bad one, so a caller gets the whole script or nothing.
std::vector<Step> Parse(const std::string& text) {
    std::vector<Step> steps;
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    size_t lineNo = 0;
    std::vector<std::string> w;
    for (size_t start = 0; start < text.size();) {
        // Without a final newline, find gives npos and the end of the text is taken instead; start
        // then passes the size and the loop ends.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++lineNo;
        // A '#' starts a comment even in the middle of a word. The full line is kept apart for the
        // error message.
        const std::string_view body = line.substr(0, line.find('#'));
        w.clear();
        for (size_t i = 0; i < body.size();) {
            while (i < body.size() && isSpace(body[i]))
                ++i;
            size_t j = i;
            while (j < body.size() && !isSpace(body[j]))
                ++j;
            // Blanks at the end of a line leave i and j both at its end, which must not add an
            // empty word.
            if (j > i) w.emplace_back(body.substr(i, j - i));
            i = j;
        }
        if (w.empty()) continue;
        // Never returns normally, so the code after each check can rely on it having passed, as
        // w[1] relies on the word count.
        auto fail = [&](const std::string& why) {
            std::string shown(line);
            // In a file with CRLF line ends the '\r' counts as a blank when splitting, but would
            // otherwise show up in the quoted line.
            if (!shown.empty() && shown.back() == '\r') shown.pop_back();
            throw std::invalid_argument("script line " + std::to_string(lineNo) + ": " +
                                        EscapedText(why, true, MaxShownChars + 50) + ": \"" +
                                        EscapedText(shown, true, MaxShownChars) + "\"");
        };
        Step step{};
        if (!host::ParseWhole(w[0], 0, INT32_MAX, step.frame))
            fail("the frame is not a whole number >= 0");
        if (w.size() < 2) fail("no action");
        const std::string& act = w[1];
        size_t wantArgs = act == "close" ? 0 : 1;
        // Comes before the argument count, so a misspelt action is reported as unknown and not as
        // having the wrong number of arguments.
        if (act != "close" && act != "move" && act != "down" && act != "up" && act != "focus" &&
            act != "pad" && act != "stick")
            fail("unknown action '" + Shown(act) + "'");
        // From here on w[2] exists for every action but close.
        if (w.size() != 2 + wantArgs)
            fail(wantArgs ? "'" + act + "' takes one argument" : "'close' takes no argument");
        if (act == "close") {
            step.action = Action::Close;
        } else if (act == "move") {
            step.action = Action::Move;
            // A motion beyond 32 bits is held at the limit, whereas a stick value out of range is
            // refused.
            if (!ParseMotion(w[2], step.value)) fail("bad motion '" + Shown(w[2]) + "'");
        } else if (act == "focus" || act == "pad") {
            step.action = act == "focus" ? Action::Focus : Action::Pad;
            if (w[2] != "in" && w[2] != "out")
                fail("'" + act + "' takes in or out, not '" + Shown(w[2]) + "'");
            step.value = w[2] == "in";
        } else if (act == "stick") {
            step.action = Action::Stick;
            if (!host::ParseWhole(w[2], -32768, 32767, step.value))
                fail("the stick goes from -32768 to 32767, not '" + Shown(w[2]) + "'");
        } else if (const int b = PadButtonCode(w[2]); b >= 0) {
            // Only down and up get this far. Their argument is tried as a pad button, then as
            // "left", and last as a key.
            step.action = act == "down" ? Action::PadDown : Action::PadUp;
            step.value = b;
        } else if (w[2] == "left") {
            // "left" alone is button 0; the arrow key is spelt "arrowleft".
            step.action = act == "down" ? Action::ButtonDown : Action::ButtonUp;
            step.value = 0;
        } else {
            step.action = act == "down" ? Action::KeyDown : Action::KeyUp;
            step.value = KeyCode(w[2]);
            if (step.value < 0) fail("unknown key '" + Shown(w[2]) + "'");
        }
        steps.push_back(step);
    }
    // Lines may stand in any frame order. The sort has to be stable so that steps of the same
    // frame keep their script order: "5 down a" followed by "5 up a" must not be swapped.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.frame < b.frame; });
    return steps;
}

// A script file, refused unless it is a regular file of at most
// MaxScriptBytes. Opened without waiting, so that a FIFO with no writer is
// refused at once rather than blocking.
std::string ReadFile(const std::string& path) {
    // Throws, so nothing after a refusal runs; in particular, the Closer below is only made for a
    // descriptor that was opened.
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
    // Refuses a file already too long before reading any of it; the count in the loop catches one
    // that grows past the limit meanwhile.
    if (uint64_t(st.st_size) > MaxScriptBytes) refuse(tooLarge);
    // Read to the end, not to the size seen: the file may be growing.
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal arrived before any data was read; that is no error, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0) break;
        if (text.size() + size_t(n) > MaxScriptBytes) refuse(tooLarge);
        text.append(chunk, size_t(n));
    }
    return text;
}

// The text repeats by hand what other code here decides: the 16 MB of MaxScriptBytes, the names in
// KeyCode and PadButtonCode, and the actions and stick range in Parse. A change to one of those
// needs a change here too.
const char* HelpLines() {
    return "  --script FILE        scripted input (a regular file of at most 16 MB), lines\n"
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
           "                       (exit status 3)\n";
}

} // namespace script
