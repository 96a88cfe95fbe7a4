// The generated data.lib: every entry the game loads, in load order, decoded
// through LibFile; the sizes, keys and levels the game relies on; and the
// rebuild that keeps the player's scores.
#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Sound.h"
#include "platform/host/headless/devices.h"
#include "tools/assets/Art.h"
#include "tools/assets/Fairness.h"
#include "tools/assets/Loudness.h"
#include "tools/assets/Music.h"
#include "tools/assets/Pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace fixtures;

namespace {

const std::string kArchive = std::string(ZORVANE_BUILD_DIR) + "/data.lib";

// How the game loads and draws each picture.
enum class Use {
    Opaque,     // plain copy
    Keyed,      // keyed copy: magenta marks the transparent pixels
    KeyedGlow,  // loaded keyed but drawn only by the OR blend
    OpaqueGlow, // loaded opaque, drawn by the OR blend (the explosions)
    Font,
};

struct Entry {
    std::string name;
    Use use;
};

std::vector<Entry> Catalogue() {
    std::vector<Entry> e = {{"bkg.bmp", Use::Opaque},
                            {"player.bmp", Use::Keyed},
                            {"shot.bmp", Use::KeyedGlow},
                            {"alien.bmp", Use::Keyed}};
    for (int i = 1; i <= 4; ++i)
        e.push_back({"load0" + std::to_string(i) + ".bmp", Use::Keyed});
    for (int i = 1; i <= 5; ++i)
        e.push_back({"explo0" + std::to_string(i) + ".bmp", Use::OpaqueGlow});
    for (const char* n : {"missile.bmp", "missile2.bmp", "red.bmp", "mine-1.bmp", "mine-2.bmp"})
        e.push_back({n, Use::Keyed});
    for (const char* n : {"yellow.bmp", "yellow2.bmp", "yellow3.bmp"})
        e.push_back({n, Use::KeyedGlow});
    e.push_back({"help.bmp", Use::Keyed});
    e.push_back({"title.bmp", Use::Keyed});
    for (int i = 1; i <= 6; ++i)
        e.push_back({"portal0" + std::to_string(i) + ".bmp", Use::KeyedGlow});
    for (int i = 1; i <= 12; ++i)
        e.push_back({"smoke" + std::to_string(i) + ".bmp", Use::KeyedGlow});
    e.push_back({"vexan1.bmp", Use::Opaque});
    e.push_back({"vexan2.bmp", Use::Opaque});
    for (int i = 1; i <= 8; ++i)
        for (int s = 1; s <= 3; ++s)
            e.push_back({"ast" + std::to_string(s) + std::to_string(i) + ".bmp", Use::Keyed});
    e.push_back({"intro.bmp", Use::Opaque});
    e.push_back({"fonte.bmp", Use::Font});
    return e;
}

const std::vector<std::string> kSounds = {"shot.wav", "shipsnd.wav", "eboom.wav",
                                          "haha.wav", "playdie.wav", "shothit.wav"};

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The pictures drawn once for all the tests that look at them.
const std::vector<art::Picture>& Pictures() {
    static const std::vector<art::Picture> pictures = art::AllPictures();
    return pictures;
}

Bytes EntryBytes(const std::string& name) {
    static const Bytes all = ReadFile(kArchive);
    LibFile lib;
    EXPECT_TRUE(lib.Openlib(kArchive));
    const int32_t n = lib.filenumber(name);
    if (n < 1) return {};
    const auto from = all.begin() + (lib.filestart(n) - 1);
    return Bytes(from, from + lib.filesize(n));
}

TEST(GeneratedArchive, HoldsEveryEntryInLoadOrderThenTheTable) {
    std::vector<std::string> expected;
    for (const Entry& e : Catalogue())
        expected.push_back(e.name);
    expected.insert(expected.end(), kSounds.begin(), kSounds.end());
    expected.push_back("music.dat");
    expected.push_back("hs.dat");

    LibFile lib;
    ASSERT_TRUE(lib.Openlib(kArchive));
    ASSERT_EQ(lib.entries(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 1; i <= lib.entries(); ++i)
        EXPECT_EQ(Trimmed(lib.Filename(i)), expected[i - 1]);
}

// What is in the archive is what the generator makes now, byte for byte
// (the table aside, which a player may have changed): the art is
// reproducible from source.
TEST(GeneratedArchive, IsReproducedByAFreshGeneration) {
    for (const art::Picture& p : Pictures())
        EXPECT_TRUE(EntryBytes(p.name) == art::EncodeBmp(p.canvas)) << p.name;
    for (const art::Sound& s : art::AllSounds())
        EXPECT_TRUE(EntryBytes(s.name) == art::EncodeWav(s.samples)) << s.name;
    EXPECT_TRUE(EntryBytes("music.dat") == music::EncodeScore(art::ComposeMusic()));
}

class GeneratedSprites : public testing::Test {
  protected:
    void SetUp() override { InitWindowed(640, 480); }
    void TearDown() override { CloseDisplay(); }

    // Loads every picture with the game's own options; returns name -> id.
    std::map<std::string, int32_t> LoadAll() {
        LibFile lib;
        EXPECT_TRUE(lib.Openlib(kArchive));
        std::map<std::string, int32_t> ids;
        for (const Entry& e : Catalogue()) {
            const bool keyed = e.use == Use::Keyed || e.use == Use::KeyedGlow || e.use == Use::Font;
            ids[e.name] = lib.CreateSpriteFromLibrary(e.name, keyed, e.use != Use::Font, 0, keyed);
        }
        EXPECT_TRUE(headless::MessageBoxes().empty());
        return ids;
    }
    static const Sprite& Of(const std::map<std::string, int32_t>& ids, const std::string& name) {
        return spriteTable.at(ids.at(name));
    }
};

TEST_F(GeneratedSprites, HaveTheSizesTheGameReliesOn) {
    const auto ids = LoadAll();
    const struct {
        const char* name;
        int32_t w, h;
    } exact[] = {{"bkg.bmp", 640, 480},  {"help.bmp", 640, 480},  {"player.bmp", 84, 63},
                 {"load01.bmp", 84, 63}, {"load04.bmp", 84, 63},  {"shot.bmp", 9, 22},
                 {"alien.bmp", 56, 21},  {"missile.bmp", 39, 53}, {"missile2.bmp", 39, 71},
                 {"red.bmp", 25, 24},    {"mine-1.bmp", 36, 35},  {"mine-2.bmp", 36, 35},
                 {"yellow.bmp", 19, 21}, {"yellow3.bmp", 19, 21}, {"vexan1.bmp", 84, 100},
                 {"vexan2.bmp", 84, 100}};
    for (const auto& e : exact) {
        EXPECT_EQ(Of(ids, e.name).width, e.w) << e.name;
        EXPECT_EQ(Of(ids, e.name).height, e.h) << e.name;
    }
    // The font holds two 32-pixel bands of 26 cells.
    EXPECT_GE(Of(ids, "fonte.bmp").width, 416);
    EXPECT_GE(Of(ids, "fonte.bmp").height, 64);
    // The title rests at y = 40 and leaves the prompt row at y = 380 clear.
    EXPECT_LE(Of(ids, "title.bmp").width, 640);
    EXPECT_LE(40 + Of(ids, "title.bmp").height, 380);
    // The splash is centred on the screen; the portal on the playfield.
    EXPECT_LE(Of(ids, "intro.bmp").width, 640);
    EXPECT_LE(Of(ids, "intro.bmp").height, 480);
    // Smoke grows image by image, from wide enough for the puffs of a burning
    // ship, 30 pixels apart, to run together.
    for (int i = 1; i < 12; ++i) {
        const Sprite& a = Of(ids, "smoke" + std::to_string(i) + ".bmp");
        const Sprite& b = Of(ids, "smoke" + std::to_string(i + 1) + ".bmp");
        EXPECT_LT(a.width, b.width) << i;
    }
    EXPECT_GE(Of(ids, "smoke1.bmp").width, 36);
    EXPECT_GE(Of(ids, "smoke12.bmp").width, 64);
    // Every frame of a series has one size, so a meteor's box does not jump.
    for (int s = 1; s <= 3; ++s)
        for (int i = 2; i <= 8; ++i) {
            const std::string a = "ast" + std::to_string(s) + "1.bmp";
            const std::string b = "ast" + std::to_string(s) + std::to_string(i) + ".bmp";
            EXPECT_EQ(Of(ids, a).width, Of(ids, b).width) << b;
        }
}

TEST_F(GeneratedSprites, KeysAndGlowsSitWhereTheirCopiesNeedThem) {
    const auto ids = LoadAll();
    const uint16_t magenta = Rgb565(255, 0, 255);
    for (const Entry& e : Catalogue()) {
        const Sprite& s = Of(ids, e.name);
        const Surface& p = *s.surface;
        std::set<uint16_t> colours;
        int keyPixels = 0;
        bool blackBorder = true;
        for (int32_t y = 0; y < p.Height(); ++y)
            for (int32_t x = 0; x < p.Width(); ++x) {
                colours.insert(p.GetPixel(x, y));
                keyPixels += p.GetPixel(x, y) == magenta;
                const bool border = x == 0 || y == 0 || x == p.Width() - 1 || y == p.Height() - 1;
                if (border && p.GetPixel(x, y) != 0) blackBorder = false;
            }
        // No picture is a flat fill. (Smoke keeps to a ladder of a few
        // colours, checked below.)
        if (e.name.rfind("smoke", 0) != 0) {
            EXPECT_GE(colours.size(), 12u) << e.name;
        }
        switch (e.use) {
        case Use::Keyed:
        case Use::Font:
            EXPECT_EQ(p.GetPixel(0, 0), magenta) << e.name;
            EXPECT_TRUE(p.HasColorKey()) << e.name;
            EXPECT_EQ(p.ColorKey(), magenta) << e.name;
            break;
        case Use::KeyedGlow:
        case Use::OpaqueGlow:
            // The OR blend ignores the key: the picture adds light only
            // where it glows, so its corner (its key) and borders are black.
            EXPECT_EQ(p.GetPixel(0, 0), 0) << e.name;
            EXPECT_TRUE(blackBorder) << e.name;
            EXPECT_EQ(keyPixels, 0) << e.name;
            break;
        case Use::Opaque:
            break;
        }
    }
}

// The masks of every picture as the game loaded them, by entry name.
std::map<std::string, art::Mask> LoadedMasks(const std::map<std::string, int32_t>& ids) {
    std::map<std::string, art::Mask> masks;
    for (const Entry& e : Catalogue()) {
        const Surface& p = *spriteTable.at(ids.at(e.name)).surface;
        std::vector<uint16_t> pixels;
        for (int32_t y = 0; y < p.Height(); ++y)
            for (int32_t x = 0; x < p.Width(); ++x)
                pixels.push_back(p.GetPixel(x, y));
        const bool glow = e.use == Use::KeyedGlow || e.use == Use::OpaqueGlow;
        masks[e.name] = art::MaskOf(p.Width(), p.Height(), pixels, glow);
    }
    return masks;
}

// Every pair the game tests for a hit: over the positions where the boxes
// overlap, at most a fifth show no pixel touching, and never more than
// 10 pixels of daylight.
TEST_F(GeneratedSprites, MakeEveryHitLookLikeAHit) {
    const std::vector<art::PairFigure> figures = art::Fairness(LoadedMasks(LoadAll()));
    EXPECT_EQ(figures.size(), 13u);
    for (const art::PairFigure& f : figures) {
        EXPECT_GT(f.atBoxes.positions, 0) << f.pair;
        EXPECT_LE(f.atBoxes.Share(), 0.20) << f.pair;
        EXPECT_LE(f.atBoxes.widestGap, 10) << f.pair;
    }
}

// Light of a glow picture: how far from the picture's centre it reaches,
// and where its weight sits.
struct Light {
    double reach = 0, x = 0, y = 0;
};
Light LightOf(const art::Mask& m) {
    Light l;
    int n = 0;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.At(x, y)) {
                l.reach = std::max(l.reach, std::hypot(x + 0.5 - m.w / 2.0, y + 0.5 - m.h / 2.0));
                l.x += x + 0.5;
                l.y += y + 0.5;
                ++n;
            }
    if (n) l.x /= n, l.y /= n;
    return l;
}

TEST_F(GeneratedSprites, PortalOpensAndExplosionsBurstOnTheSaucer) {
    const auto masks = LoadedMasks(LoadAll());
    // The entrance shows 0, 1, then cycles 2..4, and closes through 3, 2, 1, 0.
    double reach[5];
    for (int i = 0; i < 5; ++i)
        reach[i] = LightOf(masks.at("portal0" + std::to_string(i + 1) + ".bmp")).reach;
    EXPECT_LT(reach[0] + 10, reach[1]);
    EXPECT_LT(reach[1] + 10, reach[2]);
    for (int i = 3; i < 5; ++i)
        EXPECT_NEAR(reach[i], reach[2], 2) << i;
    // An explosion is drawn at the corner of what blew up; its first image
    // lights the middle of a saucer (56 x 21), not the space below it.
    const Light first = LightOf(masks.at("explo01.bmp"));
    EXPECT_NEAR(first.x, 28, 3);
    EXPECT_LT(first.y, 21);
    EXPECT_GT(first.y, 5);
    // And covers it: its first two images light the saucer's whole width.
    for (const char* name : {"explo01.bmp", "explo02.bmp"}) {
        const art::Mask& m = masks.at(name);
        int left = m.w, right = -1;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < m.w; ++x)
                if (m.At(x, y)) left = std::min(left, x), right = std::max(right, x);
        EXPECT_LE(left, 3) << name;
        EXPECT_GE(right, 52) << name;
    }
}

// A meteor is a lump, not a disc, and its outline turns from image to image;
// the ship's flames burn differently in each of its five pictures.
TEST_F(GeneratedSprites, MeteorsTurnTheirLumpsAndTheShipsFlamesFlicker) {
    const auto ids = LoadAll();
    const auto masks = LoadedMasks(ids);
    for (int s = 1; s <= 3; ++s) {
        auto name = [s](int i) { return "ast" + std::to_string(s) + std::to_string(i) + ".bmp"; };
        for (int i = 1; i <= 8; ++i) {
            const art::Mask& a = masks.at(name(i));
            const art::Mask& b = masks.at(name(i % 8 + 1));
            int differ = 0;
            for (int y = 0; y < a.h; ++y)
                for (int x = 0; x < a.w; ++x)
                    differ += a.At(x, y) != b.At(x, y);
            EXPECT_GE(differ, a.w * a.h / 50) << name(i);
            // The outline's reach from the centre, ray by ray.
            double nearest = a.w, farthest = 0;
            for (int k = 0; k < 72; ++k) {
                const double dx = std::cos(k * M_PI / 36), dy = std::sin(k * M_PI / 36);
                double reach = 0;
                for (double r = 0; r < a.w; r += 0.25)
                    if (a.At(int(a.w / 2.0 + dx * r), int(a.h / 2.0 + dy * r))) reach = r;
                nearest = std::min(nearest, reach);
                farthest = std::max(farthest, reach);
            }
            EXPECT_GE(farthest, nearest * 1.12) << name(i);
        }
    }
    const char* ship[] = {"player.bmp", "load01.bmp", "load02.bmp", "load03.bmp", "load04.bmp"};
    for (int i = 0; i < 5; ++i) {
        const Surface& a = *Of(ids, ship[i]).surface;
        const Surface& b = *Of(ids, ship[(i + 1) % 5]).surface;
        int differ = 0;
        for (int32_t y = 54; y < 63; ++y)
            for (int32_t x = 0; x < 84; ++x)
                differ += a.GetPixel(x, y) != b.GetPixel(x, y);
        EXPECT_GE(differ, 12) << ship[i];
    }
}

// The OR blend lights a pixel with the bits of both pictures: smoke colours
// whose bits nest give the brighter of two puffs where they overlap, never a
// third colour.
TEST_F(GeneratedSprites, SmokeOverSmokeGivesNoNewColour) {
    const auto ids = LoadAll();
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "smoke" + std::to_string(i) + ".bmp";
        const Surface& p = *Of(ids, name).surface;
        std::set<uint16_t> colours;
        for (int32_t y = 0; y < p.Height(); ++y)
            for (int32_t x = 0; x < p.Width(); ++x)
                colours.insert(p.GetPixel(x, y));
        EXPECT_GE(colours.size(), 3u) << name;
        for (uint16_t a : colours)
            for (uint16_t b : colours) {
                const uint16_t both = a | b;
                EXPECT_TRUE(both == a || both == b) << name << " " << a << " " << b;
            }
    }
}

// The six puffs of a burning ship, each image laid six times where the game
// centres them and ORed as it draws them, make one cloud, never a grid of
// six; and the smoke cools from fire-lit to grey by even steps, image by
// image.
TEST_F(GeneratedSprites, SmokeOfADeathIsOneCloudCoolingEvenly) {
    const auto ids = LoadAll();
    const int offsets[6][2] = {{10, 10}, {40, 10}, {70, 10}, {10, 40}, {40, 40}, {70, 40}};
    double warmth[11];
    for (int i = 1; i <= 11; ++i) {
        const std::string name = "smoke" + std::to_string(i) + ".bmp";
        const Surface& p = *Of(ids, name).surface;
        const int w = 200, h = 200;
        std::vector<uint16_t> field(size_t(w) * h, 0);
        for (const auto& o : offsets)
            for (int32_t y = 0; y < p.Height(); ++y)
                for (int32_t x = 0; x < p.Width(); ++x)
                    field[size_t(60 + o[1] - p.Height() / 2 + y) * w +
                          size_t(60 + o[0] - p.Width() / 2 + x)] |= p.GetPixel(x, y);
        // The piece of lit pixels (4-connected) that holds the first puff's
        // centre holds every centre and nearly all the light.
        std::vector<uint8_t> in(field.size(), 0);
        std::vector<int> todo{(60 + 10) * w + 60 + 10};
        int lit = 0, piece = 0;
        for (uint16_t v : field)
            lit += v != 0;
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            if (at < 0 || at >= w * h || in[size_t(at)] || !field[size_t(at)]) continue;
            in[size_t(at)] = 1;
            ++piece;
            for (int step : {1, -1, w, -w})
                todo.push_back(at + step);
        }
        for (const auto& o : offsets)
            EXPECT_TRUE(in[size_t(60 + o[1]) * w + size_t(60 + o[0])]) << name << " " << o[0];
        EXPECT_GE(piece, lit * 9 / 10) << name;
        // Warmth: red over blue, on the lit pixels.
        double red = 0, blue = 0;
        for (int32_t y = 0; y < p.Height(); ++y)
            for (int32_t x = 0; x < p.Width(); ++x) {
                const uint16_t c = p.GetPixel(x, y);
                red += c >> 11;
                blue += c & 31;
            }
        warmth[i - 1] = red / std::max(blue, 1.0);
    }
    EXPECT_GT(warmth[0], warmth[10] + 0.3);
    for (int i = 1; i < 11; ++i) {
        EXPECT_LE(warmth[i], warmth[i - 1] + 0.02) << "image " << i + 1;
        EXPECT_LE(warmth[i - 1] - warmth[i], 0.4 * (warmth[0] - warmth[10])) << "image " << i + 1;
    }
}

// The font picture: letters from 16 x 16 cells, each keeping a clear
// column at one side so neighbours never touch; V never reads as U.
TEST_F(GeneratedSprites, LettersKeepApartAndVIsNotU) {
    const auto ids = LoadAll();
    const Surface& font = *Of(ids, "fonte.bmp").surface;
    const uint16_t key = font.GetPixel(0, 0);
    auto clearColumn = [&](int x, int top) {
        for (int y = top; y < top + 16; ++y)
            if (font.GetPixel(x, y) != key) return false;
        return true;
    };
    for (int style = 0; style < 2; ++style)
        for (int i = 0; i < 26; ++i) {
            const int x = 16 * i, top = 32 * style;
            EXPECT_TRUE(clearColumn(x, top) || clearColumn(x + 15, top))
                << char('A' + i) << " style " << style;
        }
    const int u = 16 * ('U' - 'A'), v = 16 * ('V' - 'A');
    int rowsApart = 0;
    for (int y = 0; y < 16; ++y) {
        bool differ = false;
        for (int x = 0; x < 16; ++x)
            differ |= (font.GetPixel(u + x, y) == key) != (font.GetPixel(v + x, y) == key);
        rowsApart += differ;
    }
    EXPECT_GE(rowsApart, 8);
}

// A picture pixel the display turns into the key would vanish under the
// keyed copy: only the transparent pixels may carry it.
TEST(GeneratedPictures, KeepEveryPaintedPixelClearOfTheKey) {
    for (const art::Picture& p : Pictures()) {
        const std::vector<art::Rgb8> out = art::Finish(p.canvas);
        int clash = 0, clear = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (p.canvas.solid[i])
                clash += art::To565(out[i]) == art::To565(art::kKey);
            else
                clear += 1;
        }
        EXPECT_EQ(clash, 0) << p.name;
        if (p.canvas.backing == art::Backing::Keyed) {
            EXPECT_GT(clear, 0) << p.name;
        }
    }
}

TEST(GeneratedPictures, BackgroundStaysDark) {
    int brightest = 0;
    for (const art::Rgb8& k : art::Finish(art::Background()))
        brightest = std::max({brightest, +k.r, +k.g, +k.b});
    EXPECT_LE(brightest, 92); // about 35%
    EXPECT_GE(brightest, 60); // and yet the stars show
}

int16_t Sample(const Bytes& b, size_t i) {
    return static_cast<int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
}

TEST(GeneratedSounds, AreCleanMonoPcmOfTheirIntendedLength) {
    const struct {
        const char* name;
        double minSeconds, maxSeconds;
    } sounds[] = {{"shot.wav", 0.1, 0.5}, {"shipsnd.wav", 1.0, 2.0}, {"eboom.wav", 0.5, 1.5},
                  {"haha.wav", 0.8, 2.0}, {"playdie.wav", 1.5, 3.5}, {"shothit.wav", 0.15, 0.6}};
    for (const auto& s : sounds) {
        const Bytes b = EntryBytes(s.name);
        ASSERT_GT(b.size(), 44u) << s.name;
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF") << s.name;
        EXPECT_EQ(Get32(b, 4), static_cast<int32_t>(b.size()) - 8) << s.name;
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ") << s.name;
        EXPECT_EQ(Get32(b, 16), 16) << s.name;
        EXPECT_EQ(b[20] | b[21] << 8, 1) << s.name; // PCM
        EXPECT_EQ(b[22] | b[23] << 8, 1) << s.name; // mono
        EXPECT_EQ(Get32(b, 24), 22050) << s.name;
        EXPECT_EQ(Get32(b, 28), 44100) << s.name;
        EXPECT_EQ(b[32] | b[33] << 8, 2) << s.name;
        EXPECT_EQ(b[34] | b[35] << 8, 16) << s.name;
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data") << s.name;
        ASSERT_EQ(Get32(b, 40), static_cast<int32_t>(b.size()) - 44) << s.name;

        const size_t n = (b.size() - 44) / 2;
        const double seconds = n / 22050.0;
        EXPECT_GE(seconds, s.minSeconds) << s.name;
        EXPECT_LE(seconds, s.maxSeconds) << s.name;
        double sum = 0;
        int peak = 0;
        for (size_t i = 0; i < n; ++i) {
            sum += double(Sample(b, i)) * Sample(b, i);
            peak = std::max(peak, std::abs(int(Sample(b, i))));
        }
        const double rms = std::sqrt(sum / n) / 32768;
        EXPECT_GT(rms, 0.03) << s.name << " is nearly silent";
        EXPECT_LT(peak, 32000) << s.name << " clips";
        EXPECT_GT(peak, 10000) << s.name << " is too quiet beside the others";
    }
}

// The engine loops for a whole wave: the step from its last sample back to
// its first is no bigger than the steps within it.
TEST(GeneratedSounds, EngineLoopJoinsSmoothly) {
    const Bytes b = EntryBytes("shipsnd.wav");
    const size_t n = (b.size() - 44) / 2;
    ASSERT_GT(n, 1000u);
    std::vector<int> steps;
    for (size_t i = 1; i < n; ++i)
        steps.push_back(std::abs(Sample(b, i) - Sample(b, i - 1)));
    std::sort(steps.begin(), steps.end());
    const int seam = std::abs(Sample(b, 0) - Sample(b, n - 1));
    EXPECT_LE(seam, steps[steps.size() * 99 / 100]);
    // Nor does its slope bend there more than it does within.
    std::vector<int> bends;
    for (size_t i = 2; i < n; ++i)
        bends.push_back(std::abs(Sample(b, i) - 2 * Sample(b, i - 1) + Sample(b, i - 2)));
    std::sort(bends.begin(), bends.end());
    const int bend = std::abs(Sample(b, 0) - 2 * Sample(b, n - 1) + Sample(b, n - 2));
    EXPECT_LE(bend, bends[bends.size() * 99 / 100]);
    // It starts and ends on a zero crossing, and the seam is no bigger than
    // a typical step, so neither starting nor stopping it clicks.
    std::vector<int16_t> samples;
    for (size_t i = 0; i < n; ++i)
        samples.push_back(Sample(b, i));
    const art::SoundFigures f = art::MeasureSound(samples, 22050);
    EXPECT_LE(std::abs(f.first), 330); // 1% of full scale
    EXPECT_LE(std::abs(f.last), 330);
    EXPECT_LE(f.seamStep, f.typicalStep);
    // Most of its energy is where small speakers can play it.
    EXPECT_GE(f.above200, 0.6);
}

// Blowing something up sounds at least as loud, as the ear weighs it, as
// the shot that did it.
TEST(GeneratedSounds, DestructionIsAsLoudAsTheShot) {
    auto figures = [](const std::string& name) {
        const Bytes b = EntryBytes(name);
        std::vector<int16_t> samples;
        for (size_t i = 0; i < (b.size() - 44) / 2; ++i)
            samples.push_back(Sample(b, i));
        return art::MeasureSound(samples, 22050);
    };
    const art::SoundFigures shot = figures("shot.wav");
    for (const char* name : {"eboom.wav", "shothit.wav", "playdie.wav"}) {
        const art::SoundFigures boom = figures(name);
        EXPECT_GE(boom.aLoudest, shot.aLoudest) << name;
    }
    EXPECT_GE(figures("eboom.wav").aRms, shot.aRms);
}

TEST(GeneratedSounds, LoadAsSoundBuffersInOrder) {
    ASSERT_TRUE(InitDirectSound());
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(kArchive));
    for (size_t i = 0; i < kSounds.size(); ++i)
        EXPECT_EQ(lib.LoadSoundfromLib(kSounds[i]), int32_t(i));
    EXPECT_TRUE(headless::MessageBoxes().empty());
    CloseDirectSound();
}

TEST(GeneratedTable, HoldsTenRankedPilots) {
    const Bytes b = art::StartingHighScores();
    ASSERT_EQ(b.size(), 180u);
    for (int i = 0; i < 10; ++i) {
        const std::string name(b.begin() + 18 * i, b.begin() + 18 * i + 10);
        // The font can draw every character of every name.
        for (char c : name)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') << name;
        EXPECT_NE(Trimmed(name), "") << i;
        if (i > 0) {
            EXPECT_LT(Get32(b, 18 * i + 10), Get32(b, 18 * (i - 1) + 10)) << i;
            EXPECT_LE(Get32(b, 18 * i + 14), Get32(b, 18 * (i - 1) + 14)) << i;
        }
        EXPECT_GE(Get32(b, 18 * i + 14), 1) << i;
    }
    EXPECT_EQ(EntryBytes("hs.dat").size(), 180u);
}

// The fairness measure on masks small enough to count by hand: rows of '#'
// (opaque) and '.'; each picture fills its own box.
art::Mask MaskFrom(const std::vector<std::string>& rows) {
    art::Mask m{0, 0, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}};
    for (const std::string& r : rows)
        for (char c : r)
            m.on.push_back(c == '#');
    return m;
}

TEST(Fairness, CountsThePositionsWhereNothingTouches) {
    const struct {
        const char* what;
        std::vector<std::string> a, b;
        int64_t positions, apart;
        int gap;
    } cases[] = {
        // A dot slides along a bar whose only opaque pixel is its left end:
        // over it and beside it they touch, two pixels on there is a gap.
        {"beside", {"#"}, {"#.."}, 3, 1, 1},
        // Diagonal neighbours touch too.
        {"diagonal", {"#"}, {"#.", ".."}, 4, 0, 0},
        {"full boxes", {"##", "##"}, {"###", "###"}, 12, 0, 0},
        // A ring with a hollow the dot can sit in unseen.
        {"hollow", {"#"}, {"#####", "#...#", "#...#", "#...#", "#####"}, 25, 1, 1},
        {"nothing drawn", {"#"}, {"..", ".."}, 4, 4, 0},
    };
    for (const auto& c : cases) {
        const art::Mask a = MaskFrom(c.a), b = MaskFrom(c.b);
        const art::Figure f = art::Measure(a, a.w, a.h, b, b.w, b.h);
        EXPECT_EQ(f.positions, c.positions) << c.what;
        EXPECT_EQ(f.apart, c.apart) << c.what;
        if (c.apart && c.gap) {
            EXPECT_EQ(f.widestGap, c.gap) << c.what;
        }
    }
    // A picture drawn off its box (the shot below its tested place): the
    // positions stay those of the boxes, the touching follows the picture.
    art::Mask low = MaskFrom({"#"});
    low.y0 = 2;
    const art::Figure f = art::Measure(low, 1, 1, MaskFrom({"#", "#"}), 1, 2);
    EXPECT_EQ(f.positions, 2);
    EXPECT_EQ(f.apart, 1);
    EXPECT_EQ(f.widestGap, 1);
}

// Counted only where a hit is caught: a dot falling onto a column whose
// only opaque pixel is its bottom one is caught on its first overlap, as
// deep as one step takes it, whatever lies deeper.
TEST(Fairness, CountsOnlyTheFirstOverlapWhenToldTheSteps) {
    const art::Mask dot = MaskFrom({"#"}), column = MaskFrom({".", ".", ".", "#"});
    const struct {
        const char* what;
        std::vector<art::Step> steps;
        int64_t positions, apart;
    } cases[] = {
        {"every position", {}, 4, 2},
        {"falling a pixel a frame: caught at the top", {{0, 1}}, 1, 1},
        {"falling three a frame: caught down to the third row", {{0, 3}}, 3, 2},
        {"rising two a frame: caught at the bottom", {{0, -2}}, 2, 0},
        {"sliding sideways: caught anywhere down the column", {{1, 0}}, 4, 2},
        {"either of two steps", {{0, 1}, {0, -1}}, 2, 1},
    };
    for (const auto& c : cases) {
        const art::Figure f = art::Measure(dot, 1, 1, column, 1, 4, c.steps);
        EXPECT_EQ(f.positions, c.positions) << c.what;
        EXPECT_EQ(f.apart, c.apart) << c.what;
    }
}

class Rebuild : public testing::Test {
  protected:
    TempDir dir;
    std::string archive = dir / "data.lib";
    std::vector<art::NamedFile> files = {{"bkg.bmp", Pattern(50, 1)},
                                         {"shot.wav", Pattern(30, 7)},
                                         {"hs.dat", art::StartingHighScores()}};

    Bytes Entry(const std::string& name) {
        LibFile lib;
        EXPECT_TRUE(lib.Openlib(archive));
        const int32_t n = lib.filenumber(name);
        if (n < 1) return {};
        const Bytes all = ReadFile(archive);
        return Bytes(all.begin() + (lib.filestart(n) - 1),
                     all.begin() + (lib.filestart(n) - 1 + lib.filesize(n)));
    }
    // What the game does after a new entry: rewrite the table in place.
    void SaveTable(const Bytes& table) {
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        Bytes all = ReadFile(archive);
        std::copy(table.begin(), table.end(),
                  all.begin() + (lib.filestart(lib.filenumber("hs.dat")) - 1));
        WriteFile(archive, all);
    }
};

TEST_F(Rebuild, KeepsTheScoresAPlayerSaved) {
    art::BuildArchive(archive, files);
    Bytes played = Pattern(180, 40);
    SaveTable(played);
    // The pictures change; the scores stay.
    files[0].bytes = Pattern(60, 9);
    art::BuildArchive(archive, files);
    EXPECT_EQ(Entry("hs.dat"), played);
    EXPECT_EQ(Entry("bkg.bmp"), Pattern(60, 9));
    EXPECT_EQ(Entry("shot.wav"), Pattern(30, 7));
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_EQ(lib.entries(), 3);
    EXPECT_FALSE(std::filesystem::exists(archive + ".new"));
    EXPECT_FALSE(std::filesystem::exists(archive + ".parts"));
}

TEST_F(Rebuild, StartsFromTheStartingTableWithoutAUsableOne) {
    const struct {
        const char* what;
        Bytes before; // empty: no file at all
    } cases[] = {
        {"no archive", {}},
        {"not an archive", Pattern(40, 3)},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(archive);
        if (!c.before.empty()) WriteFile(archive, c.before);
        art::BuildArchive(archive, files);
        EXPECT_EQ(Entry("hs.dat"), art::StartingHighScores()) << c.what;
    }
    // An archive whose table has the wrong size is not trusted either.
    std::filesystem::remove(archive);
    art::BuildArchive(archive, {{"bkg.bmp", Pattern(50, 1)}, {"hs.dat", Pattern(20, 5)}});
    art::BuildArchive(archive, files);
    EXPECT_EQ(Entry("hs.dat"), art::StartingHighScores());
}

} // namespace
