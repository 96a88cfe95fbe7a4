/*
 * Turns the text of the settings file into a Settings value and writes single changed values back
 * without disturbing the rest of the text. Loading runs from SettingsPath through ReadWholeFile
 * and ReadSettings, which hands each line to ReadLine and its small parsers. Saving reads the file
 * afresh, lets WithLines replace the wanted lines, and swaps the result in by renaming a temporary
 * file. Both directions share the globals `settings` and `settingsFile`, so LoadSettings has to
 * run before a save can do anything. The key table at the top serves both reading and writing of
 * key names.
 */
#include "platform/Settings.h"

#include "platform/EscapedText.h"
#include "platform/hall/HallClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

Settings settings;
std::string settingsFile;

namespace {

// SDL's names of the keys the game knows, by DirectInput scan code.
struct KeyName {
    // Codes from 128 up are the extended keys: Right Ctrl is 157, which is Left Ctrl's 29 plus
    // 128.
    uint8_t code;
    const char* name;
};
// Searched from the top in both directions, so names and codes must each stay unique for a written
// name to read back as the same key. The comma key has to be spelled out, because ParseKeys splits
// its text at every ",".
constexpr KeyName KeyNames[] = {
    {1, "Escape"},
    {2, "1"},
    {3, "2"},
    {4, "3"},
    {5, "4"},
    {6, "5"},
    {7, "6"},
    {8, "7"},
    {9, "8"},
    {10, "9"},
    {11, "0"},
    {12, "-"},
    {13, "="},
    {14, "Backspace"},
    {15, "Tab"},
    {16, "Q"},
    {17, "W"},
    {18, "E"},
    {19, "R"},
    {20, "T"},
    {21, "Y"},
    {22, "U"},
    {23, "I"},
    {24, "O"},
    {25, "P"},
    {26, "["},
    {27, "]"},
    {28, "Return"},
    {29, "Left Ctrl"},
    {30, "A"},
    {31, "S"},
    {32, "D"},
    {33, "F"},
    {34, "G"},
    {35, "H"},
    {36, "J"},
    {37, "K"},
    {38, "L"},
    {39, ";"},
    {40, "'"},
    {41, "`"},
    {42, "Left Shift"},
    {43, "\\"},
    {44, "Z"},
    {45, "X"},
    {46, "C"},
    {47, "V"},
    {48, "B"},
    {49, "N"},
    {50, "M"},
    {51, "Comma"},
    {52, "."},
    {53, "/"},
    {54, "Right Shift"},
    {55, "Keypad *"},
    {56, "Left Alt"},
    {57, "Space"},
    {58, "CapsLock"},
    {59, "F1"},
    {60, "F2"},
    {61, "F3"},
    {62, "F4"},
    {63, "F5"},
    {64, "F6"},
    {65, "F7"},
    {66, "F8"},
    {67, "F9"},
    {68, "F10"},
    {69, "Numlock"},
    {70, "ScrollLock"},
    {71, "Keypad 7"},
    {72, "Keypad 8"},
    {73, "Keypad 9"},
    {74, "Keypad -"},
    {75, "Keypad 4"},
    {76, "Keypad 5"},
    {77, "Keypad 6"},
    {78, "Keypad +"},
    {79, "Keypad 1"},
    {80, "Keypad 2"},
    {81, "Keypad 3"},
    {82, "Keypad 0"},
    {83, "Keypad ."},
    {87, "F11"},
    {88, "F12"},
    {156, "Keypad Enter"},
    {157, "Right Ctrl"},
    {181, "Keypad /"},
    {184, "Right Alt"},
    {197, "Pause"},
    {199, "Home"},
    {200, "Up"},
    {201, "PageUp"},
    {203, "Left"},
    {205, "Right"},
    {207, "End"},
    {208, "Down"},
    {209, "PageDown"},
    {210, "Insert"},
    {211, "Delete"},
};

// Narrows the half-open range a..b from both ends; a text of nothing but spaces ends with a == b
// and gives "". A trailing '\r' counts as space, which is how lines with Windows line ends are
// read. The casts matter because isspace is undefined for negative char values.
std::string Trimmed(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        --b;
    return text.substr(a, b - a);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Takes digits alone, with no sign or inner space, and leaves `out` untouched on failure. The
// limit of four characters keeps v at 9999 or less, so it cannot overflow: "0100" reads as 100,
// while "00100" is refused for its length.
bool ParseWhole(const std::string& text, int32_t low, int32_t high, int32_t& out) {
    if (text.empty() || text.size() > 4) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
}

// Leaves `out` as it was when the word is not one of the eight known ones, so the caller's earlier
// value survives.
bool ParseYesNo(const std::string& text, bool& out) {
    const std::string v = Lower(text);
    if (v == "yes" || v == "true" || v == "on" || v == "1") {
        out = true;
        return true;
    }
    if (v == "no" || v == "false" || v == "off" || v == "0") {
        out = false;
        return true;
    }
    return false;
}

// "Left, A": every name must be a key; at least one.
bool ParseKeys(const std::string& text, std::vector<uint8_t>& out, std::string& why) {
    // Gathered apart from `out`, so that one bad name leaves the old key list whole.
    std::vector<uint8_t> keys;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // For the last name `comma` is npos, and substr cuts the oversized count at the end of the
        // text. "Left, A" gives "Left" from 0 to 4, then " A" from 5, trimmed to "A". A trailing
        // comma leaves an empty name, reported as missing.
        const std::string name = Trimmed(text.substr(start, comma - start));
        const int code = KeyCodeOfName(name);
        if (code < 0) {
            why = name.empty() ? "a key name is missing" : "'" + name + "' is not a key name";
            return false;
        }
        keys.push_back(uint8_t(code));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    out = keys;
    return true;
}

// One "key = value" line applied to `into`; false with the reason when it
// cannot be read. A line that is empty or a comment is read and does nothing.
bool ReadLine(const std::string& raw, Settings& into, std::string& why) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#') return true;
    // The first "=" splits the line, so a value may hold more of them: "pause = =" sets the pause
    // key to "=", code 13.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        why = "not a 'key = value' line";
        return false;
    }
    const std::string key = Lower(Trimmed(line.substr(0, eq)));
    const std::string value = Trimmed(line.substr(eq + 1));
    // Stays false through the last branch, so an unknown key is refused like a bad value.
    bool ok = false;
    if (key == "volume") {
        ok = ParseWhole(value, 0, 100, into.volume);
        if (!ok) why = "the volume is a whole number from 0 to 100";
    } else if (key == "muted") {
        ok = ParseYesNo(value, into.muted);
        if (!ok) why = "muted is yes or no";
    } else if (key == "music") {
        ok = ParseYesNo(value, into.music);
        if (!ok) why = "music is yes or no";
    } else if (key == "music_volume") {
        ok = ParseWhole(value, 0, 100, into.musicVolume);
        if (!ok) why = "the music volume is a whole number from 0 to 100";
    } else if (key == "scale") {
        ok = ParseWhole(value, 1, 4, into.scale);
        if (!ok) why = "the scale is 1, 2, 3 or 4";
    } else if (key == "fullscreen") {
        ok = ParseYesNo(value, into.fullscreen);
        if (!ok) why = "fullscreen is yes or no";
    } else if (key == "left" || key == "right" || key == "fire" || key == "pause") {
        // The list named by the key is replaced as a whole, not added to: "left = J" drops both
        // default keys.
        std::vector<uint8_t>& keys = key == "left"    ? into.leftKeys
                                     : key == "right" ? into.rightKeys
                                     : key == "fire"  ? into.fireKeys
                                                      : into.pauseKeys;
        ok = ParseKeys(value, keys, why);
    } else if (key == "hall") {
        // An empty value skips the check and clears the hall; otherwise an empty answer from
        // CheckUrl means the address is accepted.
        why = value.empty() ? "" : hall::CheckUrl(value);
        ok = why.empty();
        if (ok) into.hall = value;
    } else if (key == "name") {
        // Counts bytes, which equal characters here because only ASCII from space to "~" passes.
        // An empty name is accepted.
        ok = value.size() <= 10 &&
             std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c < 0x7F; });
        if (ok) into.name = value;
        if (!ok) why = "the name is up to 10 letters, digits, spaces or signs";
    } else {
        why = "unknown setting '" + Trimmed(line.substr(0, eq)) + "'";
    }
    return ok;
}

// The lines of a text, each without its line break; the last line of a text
// that ends in a line break is not a line.
std::vector<std::string> Lines(const std::string& text) {
    // Empty lines are kept, so line numbers and a rewritten text stay true: "a\n\nb\n" gives "a",
    // "" and "b". A '\r' before the break remains part of its line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The key of a readable "key = value" line ("" for any other line).
std::string KeyOf(const std::string& raw) {
    // Takes the values the line sets, which are thrown away: the trial reading merely shows
    // whether the line is valid. "volume = 200" therefore has no key here, and WithLines passes
    // over it.
    Settings scratch;
    std::string why;
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#' || !ReadLine(raw, scratch, why)) return "";
    // The "=" is certain to be found, since ReadLine has just accepted the line.
    return Lower(Trimmed(line.substr(0, line.find('='))));
}

std::string YesNo(bool on) {
    return on ? "yes" : "no";
}

// Joins the names in the comma-separated form that ParseKeys reads back.
std::string KeyList(const std::vector<uint8_t>& keys) {
    std::string list;
    for (uint8_t k : keys) {
        if (!list.empty()) list += ", ";
        list += KeyNameOf(k);
    }
    return list;
}

// Takes its values from `s` and not from the defaults, so the first save also records the scale,
// full screen and keys now in force. Each setting line must stay in the form ReadLine accepts.
std::string WholeFile(const Settings& s) {
    return "# Zorvane's settings. The game rewrites the volume, muted and music lines\n"
           "# when you change them in the game and keeps every other line as it is.\n"
           "\n"
           "# The sound: 0 to 100, and whether it is off (yes or no).\n"
           "volume = " +
           std::to_string(s.volume) +
           "\n"
           "muted = " +
           YesNo(s.muted) +
           "\n"
           "\n"
           "# The music under the sounds (yes or no), and its level: 0 to 100.\n"
           "music = " +
           YesNo(s.music) +
           "\n"
           "music_volume = " +
           std::to_string(s.musicVolume) +
           "\n"
           "\n"
           "# The window: 1 to 4 times 640 x 480, and full screen (yes or no).\n"
           "scale = " +
           std::to_string(s.scale) +
           "\n"
           "fullscreen = " +
           YesNo(s.fullscreen) +
           "\n"
           "\n"
           "# The keys of each action in play, as SDL names them, comma-separated.\n"
           "left = " +
           KeyList(s.leftKeys) + "\nright = " + KeyList(s.rightKeys) +
           "\nfire = " + KeyList(s.fireKeys) + "\npause = " + KeyList(s.pauseKeys) + "\n";
}

// On failure `missing` tells a file that does not exist from one that cannot be read; SaveLines
// creates the first and refuses to overwrite the second.
bool ReadWholeFile(const std::string& path, std::string& text, bool& missing) {
    missing = false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        missing = errno == ENOENT;
        return false;
    }
    text.clear();
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    // fread returns 0 both at the end and on an error, so the stream is asked which it was, before
    // fclose makes it unusable.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool saveFailureSaid = false;

// Returns false in every case, so a failing step can report and leave in one statement. The flag
// is not reset, so later failures stay silent even when their reason differs.
bool SaveFailed(const std::string& why) {
    if (!saveFailureSaid)
        std::fprintf(stderr, "zorvane: the settings could not be saved to %s: %s\n",
                     EscapedText(settingsFile).c_str(), why.c_str());
    saveFailureSaid = true;
    return false;
}

} // namespace

std::string SettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // Without a base folder the path is empty, which makes LoadSettings keep the defaults and
        // SaveLines refuse to write.
        if (!home || !*home) return "";
        base = std::string(home) + "/.config";
    }
    return base + "/zorvane/zorvane.conf";
}

void ReadSettings(const std::string& text, Settings& into, std::vector<std::string>& complaints) {
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string why;
        // Each line works on a copy that is taken over on success alone, so a refused line cannot
        // leave part of its change in `into`.
        Settings trial = into;
        if (ReadLine(lines[i], trial, why)) {
            into = trial;
            continue;
        }
        std::string shown = lines[i];
        // The '\r' of a Windows line end would otherwise be printed inside the quotes.
        if (!shown.empty() && shown.back() == '\r') shown.pop_back();
        complaints.push_back("line " + std::to_string(i + 1) + ": " + why + ": \"" + shown + "\"");
    }
}

namespace {

// `text` with a line for each of `wanted`: the last readable line of its key
// changed in place, or a line added at the end.
std::string WithLines(const std::string& text,
                      const std::vector<std::pair<const char*, std::string>>& wanted) {
    std::vector<std::string> lines = Lines(text);
    for (const auto& [key, value] : wanted) {
        const std::string line = std::string(key) + " = " + value;
        bool changed = false;
        // Searches from the end because ReadSettings lets later lines win; a change to an earlier
        // duplicate would be overruled at the next load. With volume lines of 10, 20 and 900, the
        // last is unreadable, so the 20 is replaced. The decrement inside the condition lets the
        // unsigned index reach 0 and copes with no lines at all.
        for (size_t i = lines.size(); i-- > 0;) {
            if (KeyOf(lines[i]) != key) continue;
            // Keeps the line end the file already uses on this line.
            const bool cr = !lines[i].empty() && lines[i].back() == '\r';
            lines[i] = line + (cr ? "\r" : "");
            changed = true;
            break;
        }
        if (!changed) lines.push_back(line);
    }
    std::string out;
    // Every line gets a break, so a text that lacked its final one gains it.
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

} // namespace

std::string WithSoundSettings(const std::string& text, const Settings& from) {
    // A missing file reaches this point as an empty text, as SaveLines clears it; an existing file
    // of zero bytes is filled the same way.
    if (text.empty()) return WholeFile(from);
    return WithLines(text, {{"volume", std::to_string(from.volume)}, {"muted", YesNo(from.muted)}});
}

std::string WithMusicSetting(const std::string& text, const Settings& from) {
    if (text.empty()) return WholeFile(from);
    return WithLines(text, {{"music", YesNo(from.music)}});
}

void LoadSettings() {
    // Set before the reading is tried, so a missing file can still be created by a later save.
    settingsFile = SettingsPath();
    if (settingsFile.empty()) return;
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(settingsFile, text, missing)) {
        if (!missing)
            std::fprintf(stderr,
                         "zorvane: the settings in %s cannot be read (%s); using the "
                         "defaults\n",
                         EscapedText(settingsFile).c_str(), std::strerror(errno));
        return;
    }
    std::vector<std::string> complaints;
    ReadSettings(text, settings, complaints);
    for (const std::string& c : complaints)
        std::fprintf(stderr, "zorvane: %s, %s (ignored)\n", EscapedText(settingsFile).c_str(),
                     EscapedText(c).c_str());
}

namespace {

// Rewrites `settingsFile` with its music line, or else its volume's lines.
bool SaveLines(bool music) {
    // Refused without a message, as no place to write is known; this is also the case before
    // LoadSettings has run.
    if (settingsFile.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // A settings file that is a link is written where it points.
    fs::path target = settingsFile;
    // Renaming onto the link would replace the link itself and leave the file it points to
    // unchanged. A link whose target does not exist makes canonical fail, and the save with it.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (ec) return SaveFailed(ec.message());
        target = resolved;
    }
    // The file is read again at each save, so lines edited while the game runs are kept.
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(target.string(), text, missing) && !missing)
        return SaveFailed(std::strerror(errno)); // rewriting it would lose what it holds
    if (missing) text.clear();
    fs::create_directories(target.parent_path(), ec);
    if (ec) return SaveFailed(ec.message());
    const std::string out =
        music ? WithMusicSetting(text, settings) : WithSoundSettings(text, settings);
    // Placed in the target's own folder because rename cannot move a file between file systems.
    // The settings file keeps its old content until the rename replaces it in one step.
    const std::string temporary = target.string() + ".new";
    // O_TRUNC empties a temporary file left behind by an interrupted save.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return SaveFailed(std::strerror(errno));
    size_t done = 0;
    while (done < out.size()) {
        // write may take fewer bytes than asked, so `done` marks where the next call goes on. A
        // signal (EINTR) just repeats the call; a result of 0 counts as a failure, which keeps the
        // loop from spinning.
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Copied before close and unlink, either of which may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return SaveFailed(why);
        }
        done += size_t(n);
    }
    // The data must reach the disk before the rename; otherwise a power cut could leave the new
    // name on an incomplete file.
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    // The order of the tests matters: close runs in every case, so the descriptor is released, and
    // rename runs only once both close and fsync have succeeded.
    if (::close(fd) != 0 || !synced || std::rename(temporary.c_str(), target.c_str()) != 0) {
        // A failed fsync is reported by its saved code, since close may have changed errno since;
        // otherwise errno belongs to the close or rename that just failed.
        const std::string why = std::strerror(synced ? errno : syncError);
        ::unlink(temporary.c_str());
        return SaveFailed(why);
    }
    return true;
}

} // namespace

bool SaveSoundSettings() {
    // False picks the volume and muted lines, so a music line edited by hand is not overwritten.
    return SaveLines(false);
}

bool SaveMusicSetting() {
    return SaveLines(true);
}

// Lowers both sides for the comparison, so "left ctrl" finds 29. The -1 lies outside the range of
// uint8_t and cannot be mistaken for a code; ParseKeys tests for it before narrowing the result.
int KeyCodeOfName(const std::string& name) {
    const std::string wanted = Lower(name);
    if (wanted.empty()) return -1;
    for (const KeyName& k : KeyNames)
        if (Lower(k.name) == wanted) return k.code;
    return -1;
}

std::string KeyNameOf(uint8_t code) {
    for (const KeyName& k : KeyNames)
        if (k.code == code) return k.name;
    return "";
}
