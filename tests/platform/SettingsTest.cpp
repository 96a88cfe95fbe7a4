// The settings file: reading it line by line, rewriting the volume's lines
// and nothing else, where it lives, and the key names.
#include "platform/Settings.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Keys = std::vector<uint8_t>;

// Returns the whole file byte for byte, line ends included, so rewrites can be compared exactly. A
// file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsTest, EachLineSetsItsValueOrIsNamedAndChangesNothing) {
    // The defaults come from a fresh Settings, so the cases need no change when a default key list
    // does.
    const Settings d;
    // Each case gives a text, the values expected after it and the start of each complaint in line
    // order. A key list replaces the default one instead of adding to it, and spaces around its
    // commas do not count. It is taken whole or not at all: 'Left, Nowhere' leaves the old list
    // although its first name is good. The volume 101 is refused and not cut down to 100, and so
    // are the scales 0 and 5.
    const struct {
        const char* text;
        int volume;
        bool muted;
        int scale;
        bool fullscreen;
        Keys left, fire;
        std::vector<std::string> complaints; // how each starts
    } cases[] = {
        {"", 100, false, 1, false, d.leftKeys, d.fireKeys, {}},
        {"volume = 70\nmuted = yes\nscale = 3\nfullscreen = true\n",
         70,
         true,
         3,
         true,
         d.leftKeys,
         d.fireKeys,
         {}},
        {"# a comment\n\n   # indented\nVolume=5\r\nMUTED = Off\r\n",
         5,
         false,
         1,
         false,
         d.leftKeys,
         d.fireKeys,
         {}},
        {"left = j\nfire = Keypad 0, left ctrl , Return\n",
         100,
         false,
         1,
         false,
         {36},
         {82, 29, 28},
         {}},
        {"volume = 30\nvolume = 40\n", 40, false, 1, false, d.leftKeys, d.fireKeys, {}},
        // What cannot be read leaves what was there: the default or an earlier line.
        {"volume = 30\nvolume = 101\n",
         30,
         false,
         1,
         false,
         d.leftKeys,
         d.fireKeys,
         {"line 2: the volume"}},
        {"volume = -5\nvolume =\nvolume = 5x\nvolume 20\n",
         100,
         false,
         1,
         false,
         d.leftKeys,
         d.fireKeys,
         {"line 1: the volume", "line 2: the volume", "line 3: the volume",
          "line 4: not a 'key = value' line"}},
        {"muted = maybe\nscale = 0\nscale = 5\nfullscreen = 2\n",
         100,
         false,
         1,
         false,
         d.leftKeys,
         d.fireKeys,
         {"line 1: muted", "line 2: the scale", "line 3: the scale", "line 4: fullscreen"}},
        {"left = Left, Nowhere\nfire = Space,\nfire = , A\n",
         100,
         false,
         1,
         false,
         d.leftKeys,
         d.fireKeys,
         {"line 1: 'Nowhere' is not a key name", "line 2: a key name is missing",
          "line 3: a key name is missing"}},
        {"colour = blue\nvolume = 10\n",
         10,
         false,
         1,
         false,
         d.leftKeys,
         d.fireKeys,
         {"line 1: unknown setting 'colour'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s;
        std::vector<std::string> complaints;
        ReadSettings(c.text, s, complaints);
        EXPECT_EQ(s.volume, c.volume);
        EXPECT_EQ(s.muted, c.muted);
        EXPECT_EQ(s.scale, c.scale);
        EXPECT_EQ(s.fullscreen, c.fullscreen);
        EXPECT_EQ(s.leftKeys, c.left);
        EXPECT_EQ(s.fireKeys, c.fire);
        // No case sets these two, so they show that a line touches only its own setting.
        EXPECT_EQ(s.rightKeys, d.rightKeys);
        EXPECT_EQ(s.pauseKeys, d.pauseKeys);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(complaints.size(), c.complaints.size());
        // rfind with position 0 can match only at the very start, so this tests that the complaint
        // begins with the expected text.
        for (size_t i = 0; i < complaints.size(); ++i)
            EXPECT_EQ(complaints[i].rfind(c.complaints[i], 0), 0u) << complaints[i];
    }
}

TEST(SettingsTest, TheMusicLinesAreReadAndTheMusicKeyRewritesOnlyItsOwn) {
    // The music lines follow the same rules as the volume: any case, 0 accepted, and 101 and -1
    // refused with the old value kept.
    const struct {
        const char* text;
        bool music;
        int musicVolume;
        std::vector<std::string> complaints;
    } reads[] = {
        {"", true, 100, {}},
        {"music = no\nmusic_volume = 40\n", false, 40, {}},
        {"Music = Off\nMUSIC_VOLUME=0\n", false, 0, {}},
        {"music = loud\nmusic_volume = 101\nmusic_volume = -1\n",
         true,
         100,
         {"line 1: music is yes or no", "line 2: the music volume", "line 3: the music volume"}},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.text);
        Settings s;
        std::vector<std::string> complaints;
        ReadSettings(c.text, s, complaints);
        EXPECT_EQ(s.music, c.music);
        EXPECT_EQ(s.musicVolume, c.musicVolume);
        ASSERT_EQ(complaints.size(), c.complaints.size());
        for (size_t i = 0; i < complaints.size(); ++i)
            EXPECT_EQ(complaints[i].rfind(c.complaints[i], 0), 0u) << complaints[i];
    }
    // volume differs from the 80 in the first text below, so a rewrite that touched more than the
    // music line would show.
    Settings s;
    s.music = false;
    s.volume = 30;
    // In the second case music_volume begins like music but must not be taken for it. Its line
    // stays at 20, though s holds another value, and the music line is added after it.
    const struct {
        const char* what;
        std::string before, after;
    } writes[] = {
        {"in place, the volume's lines as they were", "volume = 80\nmusic = yes\nmuted = no\n",
         "volume = 80\nmusic = no\nmuted = no\n"},
        {"added at the end", "# mine\nmusic_volume = 20\n",
         "# mine\nmusic_volume = 20\nmusic = no\n"},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithMusicSetting(c.before, s), c.after);
    }
    // A new file has every setting, and the volume's rewrite leaves the music alone.
    s.musicVolume = 55;
    Settings read;
    std::vector<std::string> complaints;
    // An empty text counts as a new file, so the volume and the music volume are written as well.
    // Reading it back without a complaint shows that the writer uses only forms the reader
    // accepts.
    ReadSettings(WithMusicSetting("", s), read, complaints);
    EXPECT_TRUE(complaints.empty());
    EXPECT_FALSE(read.music);
    EXPECT_EQ(read.musicVolume, 55);
    EXPECT_EQ(read.volume, 30);
    // s.music is false, yet the line stays at yes: each rewrite owns its own lines and adds those
    // that are missing at the end.
    EXPECT_EQ(WithSoundSettings("music = yes\n", s), "music = yes\nvolume = 30\nmuted = no\n");
}

TEST(SettingsTest, TheHallIsAWebAddressAndTheNameShort) {
    // The scheme is recognised in any case, but the address is kept as typed. A refused address
    // leaves the earlier one standing, while an empty value is valid and clears it. 'Ace Pilot'
    // has 9 characters and fits in 10, 'Elevenchars' has 11 and does not. The name with a tab has
    // only 8 and is still refused, with the same complaint.
    const struct {
        const char* text;
        std::string hall, name;
        std::vector<std::string> complaints; // how each starts
    } cases[] = {
        {"hall = https://hall.example.org/zv\nname = Ace Pilot\n",
         "https://hall.example.org/zv",
         "Ace Pilot",
         {}},
        {"HALL = HTTP://127.0.0.1:8090\n", "HTTP://127.0.0.1:8090", "", {}},
        // An empty hall is none, and a later line wins.
        {"hall = http://a.org\nhall =\n", "", "", {}},
        {"hall = http://a.org\nhall = ftp://b.org\nhall = file:///etc\nhall = http://\n"
         "hall = http://a b.org\n",
         "http://a.org",
         "",
         {"line 2: a hall's address begins with http:// or https://",
          "line 3: a hall's address begins", "line 4: the address names no host",
          "line 5: the address holds a space"}},
        {"name = Ace\nname = Elevenchars\nname = Tab\there\n",
         "",
         "Ace",
         {"line 2: the name is up to 10", "line 3: the name is up to 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s;
        std::vector<std::string> complaints;
        ReadSettings(c.text, s, complaints);
        EXPECT_EQ(s.hall, c.hall);
        EXPECT_EQ(s.name, c.name);
        ASSERT_EQ(complaints.size(), c.complaints.size());
        for (size_t i = 0; i < complaints.size(); ++i)
            EXPECT_EQ(complaints[i].rfind(c.complaints[i], 0), 0u) << complaints[i];
    }
}

TEST(SettingsTest, ARewriteChangesOnlyTheVolumesLinesAndKeepsEveryOther) {
    Settings s;
    s.volume = 60;
    s.muted = true;
    // When a setting occurs twice, the last line the reader accepts is the one that counts, so
    // that is the line to rewrite. With 'volume = 10' and then 'volume = 20', changing the first
    // would have no effect on the next reading. 'volume = loud' is passed over because the reader
    // ignores it. A last line without a break must be given one before anything is added, or the
    // new setting would run into it.
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"both lines in place", "# mine\nvolume = 80\nfire = Space\nmuted = no\n",
         "# mine\nvolume = 60\nfire = Space\nmuted = yes\n"},
        {"what it does not understand stays",
         "colour = blue\nvolume = 80\nvolume = loud\nnonsense\n",
         "colour = blue\nvolume = 60\nvolume = loud\nnonsense\nmuted = yes\n"},
        {"the last readable line of two", "volume = 10\nvolume = 20\n",
         "volume = 10\nvolume = 60\nmuted = yes\n"},
        {"lines added at the end, a last line without its break kept", "scale = 2\nfullscreen = no",
         "scale = 2\nfullscreen = no\nvolume = 60\nmuted = yes\n"},
        {"a line ending in CR LF keeps it", "volume = 1\r\nmuted = no\r\n",
         "volume = 60\r\nmuted = yes\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = WithSoundSettings(c.before, s);
        EXPECT_EQ(out, c.after);
        Settings read;
        // Collected but not compared, since the lines that are not understood stay in the text and
        // are complained about again.
        std::vector<std::string> complaints;
        ReadSettings(out, read, complaints);
        EXPECT_EQ(read.volume, 60);
        EXPECT_TRUE(read.muted);
    }
    // A new file holds every setting, and reads back as what wrote it.
    s.scale = 2;
    // Keys are held as codes but written as names, so this round trip also goes through the key
    // name table in both directions.
    s.leftKeys = {44, 0xCB};
    s.pauseKeys = {51};
    Settings read;
    std::vector<std::string> complaints;
    ReadSettings(WithSoundSettings("", s), read, complaints);
    EXPECT_TRUE(complaints.empty());
    EXPECT_EQ(read.volume, 60);
    EXPECT_TRUE(read.muted);
    EXPECT_EQ(read.scale, 2);
    EXPECT_EQ(read.leftKeys, s.leftKeys);
    EXPECT_EQ(read.pauseKeys, s.pauseKeys);
    EXPECT_EQ(read.fireKeys, s.fireKeys);
}

// Gives each test a folder of its own and puts back what the tests change for the whole process:
// the two environment variables that decide the path, and the globals settings and settingsFile.
class SettingsFileTest : public testing::Test {
  protected:
    ScratchFolder scratch{"settings"};
    // Taken from scratch, which therefore has to be declared before it: members are initialised in
    // the order of declaration.
    fs::path dir = scratch.path();
    std::string savedConfig, savedHome;
    // Unset and empty are different states of a variable, and an empty saved string could not tell
    // them apart.
    bool hadConfig = false, hadHome = false;

    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may no longer hold
        // once setenv changes the variable.
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) hadConfig = true, savedConfig = v;
        if (const char* v = std::getenv("HOME")) hadHome = true, savedHome = v;
        settings = Settings{};
        // An empty settingsFile means that no file has been looked for yet, the state a save must
        // refuse.
        settingsFile.clear();
    }
    // This also runs after a failed ASSERT, so the changed environment does not leak into later
    // tests.
    void TearDown() override {
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        settings = Settings{};
        settingsFile.clear();
    }
};

TEST_F(SettingsFileTest, TheFileLivesUnderXdgConfigHomeOrElseHomesConfig) {
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(SettingsPath(), "/cfg/zorvane/zorvane.conf");
    // An empty variable counts as unset, as the same result after unsetenv below confirms.
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(SettingsPath(), "/home/p/.config/zorvane/zorvane.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsPath(), "/home/p/.config/zorvane/zorvane.conf");
    unsetenv("HOME");
    // With neither variable there is no place for the file, and an empty path says so.
    EXPECT_EQ(SettingsPath(), "");
}

TEST_F(SettingsFileTest, LoadedThenSavedTheFileKeepsItsOtherLines) {
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // No file: the defaults, and the first save makes the folder and a whole file.
    LoadSettings();
    // The path is remembered even though no file exists, and the save below depends on that.
    EXPECT_EQ(settingsFile, (dir / "zorvane" / "zorvane.conf").string());
    EXPECT_EQ(settings.volume, 100);
    settings.volume = 30;
    ASSERT_TRUE(SaveSoundSettings());
    const std::string made = ReadText(settingsFile);
    // The breaks on both sides make this match a whole line, so 'music_volume = 30' or 'volume =
    // 300' would not do.
    EXPECT_NE(made.find("\nvolume = 30\n"), std::string::npos);
    EXPECT_NE(made.find("\npause = P, Pause\n"), std::string::npos);

    // Stands in for a file edited by hand, with a comment and a setting the reader does not know.
    // The stream below has its own block so that it is closed before the file is loaded.
    const std::string mine = "# my keys\nleft = Z\nsomething = else\nvolume = 45\n";
    { std::ofstream(settingsFile, std::ios::binary) << mine; }
    // Drops the 30 set earlier, so the values checked next cannot be left over from it.
    settings = Settings{};
    LoadSettings();
    EXPECT_EQ(settings.volume, 45);
    // The one key replaces the default list.
    EXPECT_EQ(settings.leftKeys, Keys{44});
    settings.muted = true;
    ASSERT_TRUE(SaveSoundSettings());
    EXPECT_EQ(ReadText(settingsFile),
              "# my keys\nleft = Z\nsomething = else\nvolume = 45\nmuted = yes\n");
    // No side file with this ending may stay behind after a save.
    EXPECT_FALSE(fs::exists(settingsFile + ".new"));
}

TEST_F(SettingsFileTest, ALinkedFileIsWrittenWhereItPointsAndNothingIsWrittenUnlooked) {
    settings.volume = 20;
    // SetUp cleared settingsFile, so there is no path to write to and the save has to report
    // failure.
    EXPECT_FALSE(SaveSoundSettings()); // the file was never looked for
    const fs::path real = dir / "real.conf";
    { std::ofstream(real) << "volume = 90\n"; }
    fs::create_directories(dir / "zorvane");
    fs::create_symlink(real, dir / "zorvane" / "zorvane.conf");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    LoadSettings();
    EXPECT_EQ(settings.volume, 90);
    settings.volume = 20;
    ASSERT_TRUE(SaveSoundSettings());
    // Putting a new file in the place of the link would lose the link and leave the real file at
    // 90. Both this check and the next one are needed to rule that out.
    EXPECT_TRUE(fs::is_symlink(dir / "zorvane" / "zorvane.conf"));
    EXPECT_EQ(ReadText(real), "volume = 20\nmuted = no\n");
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNeverReplaced) {
    // A folder where the file should be: it can be neither read nor replaced.
    fs::create_directories(dir / "zorvane" / "zorvane.conf");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    LoadSettings();
    EXPECT_EQ(settings.volume, 100);
    // The lines of a file that could not be read are unknown, so a rewrite could not keep them.
    // The save has to fail and leave what is there.
    EXPECT_FALSE(SaveSoundSettings());
    EXPECT_TRUE(fs::is_directory(dir / "zorvane" / "zorvane.conf"));
}

TEST(SettingsKeyNames, EveryNameReadsBackToItsKeyInAnyCase) {
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        // Codes without a name give an empty string and are skipped. For the others the way back
        // must end at the same code, so no two codes can share a name.
        const std::string name = KeyNameOf(uint8_t(code));
        if (name.empty()) continue;
        ++named;
        EXPECT_EQ(KeyCodeOfName(name), code) << name;
        std::string upper = name;
        for (char& ch : upper)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(KeyCodeOfName(upper), code) << upper;
    }
    // Keeps the loop from passing on a table that is empty or mostly missing, where nearly every
    // code would be skipped.
    EXPECT_GT(named, 90);
    EXPECT_EQ(KeyCodeOfName("Left"), 0xCB);
    EXPECT_EQ(KeyCodeOfName("left ctrl"), 29);
    EXPECT_EQ(KeyCodeOfName("Pause"), 0xC5);
    EXPECT_EQ(KeyCodeOfName(""), -1);
    // The whole name has to match; beginning with a known one is not enough. The -1 for no match
    // lies outside the codes 0 to 255.
    EXPECT_EQ(KeyCodeOfName("Lefty"), -1);
}

} // namespace
