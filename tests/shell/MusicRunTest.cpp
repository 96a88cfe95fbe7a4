// The music in whole runs of zorvane-headless, heard through --audio: none
// in the intro, the title's at the title, none with --no-music or
// "music = no"; off, a game sounds exactly as without any score, and on or
// off it plays the same frames; N at the title switches it off and keeps
// that; a damaged score costs one line, never the game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The samples of a 16-bit stereo WAV at 22050 Hz (empty when it is not one).
std::vector<int16_t> Samples(const fs::path& path) {
    const std::string b = ReadAll(path);
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(uint8_t(b[at + size_t(i)])) << (8 * i);
        return v;
    };
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || le(22, 2) != 2 || le(24, 4) != 22050 ||
        le(34, 2) != 16 || le(40, 4) != b.size() - 44)
        return {};
    std::vector<int16_t> s((b.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(le(44 + 2 * i, 2));
    return s;
}

// The RMS of the frames between two times (ms of the game's clock from its start).
double Rms(const std::vector<int16_t>& s, uint32_t fromMs, uint32_t toMs) {
    const size_t from = size_t(fromMs) * 2205 / 100 * 2, to = size_t(toMs) * 2205 / 100 * 2;
    double sum = 0;
    for (size_t i = from; i < to && i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

class MusicRunTest : public testing::Test {
  protected:
    fs::path dir, exe;

    void SetUp() override {
        const fs::path built = fs::path(ZORVANE_BUILD_DIR);
        if (!fs::exists(built / "zorvane-headless") || !fs::exists(built / "data.lib"))
            GTEST_SKIP() << "build zorvane-headless and data.lib first";
        std::string pattern = (fs::temp_directory_path() / "zv-music-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The game and its archive in a folder of their own, so that the
        // archive can be changed.
        exe = dir / "zorvane-headless";
        fs::copy_file(built / "zorvane-headless", exe);
        fs::copy_file(built / "data.lib", dir / "data.lib");
        fs::create_directories(dir / "config" / "zorvane");
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    Outcome Run(const std::string& options) {
        const std::string cmd = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" +
                                (dir / "config").string() + "' XDG_DATA_HOME='" +
                                (dir / "data").string() + "' timeout 120 '" + exe.string() +
                                "' --no-record " + options + " > out 2> err";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(dir / "err")};
    }
    void Settings(const std::string& text) {
        std::ofstream(dir / "config" / "zorvane" / "zorvane.conf") << text;
    }
    void Lib(const std::string& args) {
        ASSERT_EQ(
            std::system(("'" ZORVANE_BUILD_DIR "/zorvane-lib' " + args + " > /dev/null").c_str()),
            0);
    }
};

TEST_F(MusicRunTest, TheTitlesMusicPlaysAtTheTitleUnlessItIsOff) {
    // The intro takes about 4.5 s; the title stays for the rest.
    const struct {
        const char* what;
        std::string options, settings;
        bool heard;
    } cases[] = {
        {"on", "", "", true},
        {"--no-music", "--no-music", "music = yes\n", false},
        {"music = no", "", "music = no\n", false},
        {"music_volume = 0", "", "music_volume = 0\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.settings);
        const Outcome r = Run(c.options + " --until 500 --audio a.wav");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<int16_t> s = Samples(dir / "a.wav");
        // 500 frames of 13 ms, and the intro's waits.
        ASSERT_GT(s.size(), size_t(9000 * 22050 / 1000 * 2));
        EXPECT_EQ(Rms(s, 0, 4300), 0.0); // the intro
        if (c.heard)
            EXPECT_GT(Rms(s, 5000, 9000), 300.0);
        else
            EXPECT_EQ(Rms(s, 0, 9000), 0.0);
        // The settings file is never written for this.
        EXPECT_EQ(ReadAll(dir / "config" / "zorvane" / "zorvane.conf"), c.settings);
    }
}

TEST_F(MusicRunTest, OffAGameSoundsAsWithoutAnyScoreAndOnOrOffItPlaysTheSameFrames) {
    const std::string game = "--autopilot --daytime 3600 --until 2500 --trace t.txt --audio a.wav";
    ASSERT_EQ(Run(game).status, 0);
    const std::string traceOn = ReadAll(dir / "t.txt");
    const std::vector<int16_t> on = Samples(dir / "a.wav");
    Settings("music = no\n");
    ASSERT_EQ(Run(game).status, 0);
    const std::string traceOff = ReadAll(dir / "t.txt");
    const std::vector<int16_t> off = Samples(dir / "a.wav");
    Lib("delete '" + (dir / "data.lib").string() + "' music.dat");
    Settings("");
    const Outcome none = Run(game);
    ASSERT_EQ(none.status, 0);
    EXPECT_EQ(none.err,
              "zorvane: " + (dir / "data.lib").string() + " has no entry \"music.dat\"\n");
    EXPECT_EQ(ReadAll(dir / "t.txt"), traceOn);
    EXPECT_EQ(traceOff, traceOn);
    EXPECT_GT(traceOn.size(), 100000u);
    ASSERT_FALSE(off.empty());
    EXPECT_TRUE(Samples(dir / "a.wav") == off);
    EXPECT_FALSE(on == off);
    EXPECT_EQ(on.size(), off.size());
}

TEST_F(MusicRunTest, NAtTheTitleSwitchesItOffAndTheFileKeepsIt) {
    Settings("# mine\nvolume = 80\n");
    std::ofstream(dir / "keys.txt") << "300 down n\n301 up n\n";
    const Outcome r = Run("--until 500 --audio a.wav --script keys.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int16_t> s = Samples(dir / "a.wav");
    // Frame 300 comes about 7.4 s in: the music before, nothing from 300 ms after.
    EXPECT_GT(Rms(s, 5000, 7000), 300.0);
    EXPECT_EQ(Rms(s, 7800, 9500), 0.0);
    EXPECT_EQ(ReadAll(dir / "config" / "zorvane" / "zorvane.conf"),
              "# mine\nvolume = 80\nmusic = no\n");
}

TEST_F(MusicRunTest, ADamagedScoreCostsOneLineAndTheGamePlaysOnWithoutMusic) {
    std::ofstream(dir / "music.dat") << "ZVMU\x01";
    Lib("delete '" + (dir / "data.lib").string() + "' music.dat");
    Lib("add '" + (dir / "data.lib").string() + "' '" + (dir / "music.dat").string() + "'");
    const Outcome r = Run("--until 500 --audio a.wav");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zorvane: the music in " + (dir / "data.lib").string() +
                         " cannot be played (the score ends early); playing without it\n");
    EXPECT_EQ(Rms(Samples(dir / "a.wav"), 0, 9000), 0.0);
    // A file the mix cannot be written to is refused before anything runs.
    const Outcome refused = Run("--until 5 --audio /nonexistent/a.wav");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--audio: cannot write '/nonexistent/a.wav'"), std::string::npos)
        << refused.err;
}

} // namespace
