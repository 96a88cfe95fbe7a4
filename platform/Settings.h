// The player's settings: the file $XDG_CONFIG_HOME/zorvane/zorvane.conf
// (~/.config/zorvane/zorvane.conf when XDG_CONFIG_HOME is unset or empty),
// "key = value" lines and "#" comment lines:
//   volume = 0..100             muted = yes | no
//   music = yes | no            music_volume = 0..100
//   scale = 1..4                fullscreen = yes | no
//   left, right, fire, pause = key names, comma-separated ("Left, A")
//   hall = an http:// or https:// address (empty: none)
//   name = the name games without a typed one go to the hall under
// Key names are SDL's, any letter case, naming key positions as on a US
// keyboard ("Comma" for the comma key). A line that cannot be read changes
// nothing; the game rewrites only the volume's and the music's lines and
// keeps every other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Settings {
    int32_t volume = 100;
    bool muted = false;
    bool music = true;
    int32_t musicVolume = 100; // of the music as composed
    int32_t scale = 1;
    bool fullscreen = false;
    // DirectInput scan codes of the keys of each action in play.
    std::vector<uint8_t> leftKeys{0xCB, 30};    // Left, A
    std::vector<uint8_t> rightKeys{0xCD, 32};   // Right, D
    std::vector<uint8_t> fireKeys{57, 29, 157}; // Space, Left Ctrl, Right Ctrl
    std::vector<uint8_t> pauseKeys{25, 0xC5};   // P, Pause
    // The hall of fame the games are sent to ("": none, nothing is sent).
    std::string hall;
    // The name a game that ends without a name typed goes to the hall under.
    std::string name;
};

// The settings of this run: the defaults, then the file's (LoadSettings),
// then the command line's.
extern Settings settings;
// The file LoadSettings read and SaveSoundSettings writes; empty until the
// file has been looked for, and then nothing is ever written.
extern std::string settingsFile;

// Where the settings file lies ("" when neither XDG_CONFIG_HOME nor HOME says).
std::string SettingsPath();
// Applies the lines of `text` to `into` in order, later lines winning. Each
// line that cannot be read (no "=", an unknown key, a bad value) changes
// nothing and is described in `complaints` as "line N: why: "LINE"".
void ReadSettings(const std::string& text, Settings& into, std::vector<std::string>& complaints);
// `text` with its volume and muted lines saying `from`'s values: the last
// readable line of each changed in place, or a line added at the end; every
// other line, comments and lines not understood included, kept as it is. An
// empty text gives a whole file of every setting, with comments.
std::string WithSoundSettings(const std::string& text, const Settings& from);
// The same for the music line alone.
std::string WithMusicSetting(const std::string& text, const Settings& from);
// Reads SettingsPath() into `settings` (a missing file leaves the defaults),
// naming each line it cannot read on stderr; remembers the file as
// settingsFile.
void LoadSettings();
// Writes settings.volume and settings.muted into settingsFile (made, with its
// folder, when missing) through a temporary file beside it. False when there
// is no settingsFile or it cannot be written (said once on stderr).
bool SaveSoundSettings();
// The same for settings.music alone.
bool SaveMusicSetting();

// The scan code of an SDL key name (any case), or -1 when it names none.
int KeyCodeOfName(const std::string& name);
// The SDL name of a scan code ("" for a code without one).
std::string KeyNameOf(uint8_t code);
